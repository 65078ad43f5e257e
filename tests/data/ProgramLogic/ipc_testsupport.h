#pragma once

// Helpers of the message tests: records as datagram bytes, waiting on the
// event loop, and a transport that keeps what it was given.

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

inline QByteArray bytesOf(const DataStore& record)
{
    auto buffer = std::make_shared<Buffer>(100);
    record.serialize(buffer);
    return QByteArray(reinterpret_cast<const char*>(buffer->data()), static_cast<int>(buffer->position()));
}

inline QByteArray message(const std::function<void(DataStore&)>& fill)
{
    DataStore record;
    fill(record);
    return bytesOf(record);
}

inline std::shared_ptr<DataStore> recordOf(const QByteArray& bytes)
{
    auto buffer = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           static_cast<uint64_t>(bytes.size()));
    bool ok = false;
    auto record = DataStore::read_untrusted(buffer, ok);
    return ok ? record : nullptr;
}

// Serves Qt events until `done` holds or `ms` have passed; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void sendDatagram(const QByteArray& bytes, uint16_t port)
{
    QUdpSocket out;
    out.writeDatagram(bytes, QHostAddress::LocalHost, port);
}

// A sender whose transport keeps a copy of every message.
class RecordingSender : public IPC_Sender {
public:
    bool isReady() override { return true; }
    bool send(std::shared_ptr<Buffer> buffer) override
    {
        sent.emplace_back(reinterpret_cast<const char*>(buffer->data()), static_cast<int>(buffer->position()));
        return true;
    }
    void ping() override { send_ping("RecordingSender"); }

    std::shared_ptr<DataStore> last() const { return sent.empty() ? nullptr : recordOf(sent.back()); }
    std::vector<QByteArray> sent;
};

// The message files (names of decimal digits) in a folder, oldest first.
inline QStringList messageFiles(const std::string& folder)
{
    QStringList names;
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name)) {
        bool digits = !name.isEmpty();
        for (const QChar c : name) digits = digits && c.isDigit();
        if (digits) names << name;
    }
    return names;
}

}  // namespace Tarnwick::Test
