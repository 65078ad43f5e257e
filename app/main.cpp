/*
 * Names the application and organization, then constructs Qt's core application and exits.
 */
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    QCoreApplication app(argc, argv);
    return 0;
}
