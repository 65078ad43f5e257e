#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class SqliteWrapper;

// Changes one "Trace" header column of every gather with an SQL UPDATE typed
// by the user (option "SQL"), for example
//     update trace set Pick_User = Pick_User + 10
//     UPDATE Trace SET Pick_User = Pick_User + (SELECT Elevation FROM Shot
//         WHERE Shot.ShotID = Trace.ShotID) * 0.001
// The gather's "Trace", "Shot" and "Station" headers are copied into tables
// of a private in-memory database, the statement runs there, and the column
// named after SET comes back onto the traces, which are flagged
// "PickModified" (and collected in batch runs).
//
// Accepted: the text before the first "=" is exactly the four blank-separated
// words "update", "trace", "set" (any letter case) and a column other than
// ShotID and StationID. The statement runs alone, under an authorizer that
// allows only the UPDATE of Trace and reads of Trace, Shot and Station; a
// statement SQLite refuses or rejects is reported once per distinct text and
// leaves the gather as it was. Each item (and each clone) has its own
// database; one item serves one thread at a time.
class Stream_TraceSQL : public StreamItem {
public:
    Stream_TraceSQL(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_TraceSQL() override;

    std::shared_ptr<StreamItem> clone() override;
    bool needsSerialRun() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;

    // The column an accepted statement updates, as written; empty for a
    // statement of any other form.
    static std::string updatedColumn(const std::string& statement);

    static constexpr const char* kSQL = "SQL";

private:
    void dropTables();

    std::shared_ptr<SqliteWrapper> m_database;
    // Statements already reported as refused.
    std::set<std::string> m_refused;
};

}  // namespace Tarnwick
