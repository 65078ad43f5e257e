// The reference of the start-up benchmark: a Qt program that makes its core
// application and exits.
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return 0;
}
