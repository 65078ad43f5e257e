// Well logs read from the files a user points the well window at. The first
// byte picks the reader (byte % 2): 0 a LAS file, 1 a well list (CSV); the
// rest is the file. A LAS file is used as the well window uses it (its curve
// and parameter tables, its catalogue row saved in the project's database),
// as the folder scan does (the
// "Wells" summary) and as the velocity import does (its "DT" curve against a
// well list of the API the seeds carry). A well list goes into the project's
// database and its API rows.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/WellLog/welllogcollection.h"
#include "data/WellLog/welllogmanager.h"
#include "data/WellLog/welllogparser.h"

#include <QDir>

#include <iostream>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

struct Folders {
    std::string las;
    std::string project;
    std::string wellList;
};

const Folders& folders()
{
    static const Folders made = [] {
        Folders f;
        f.las = scratchFolder() + "/las";
        f.project = scratchFolder() + "/wells";
        f.wellList = scratchFolder() + "/well_list.csv";
        QDir().mkpath(QString::fromStdString(f.las));
        const std::string list = "API,Easting,Northing,Elevation\n42-501-20130,1000.5,2000.25,12\n";
        writeFile(f.wellList, reinterpret_cast<const uint8_t*>(list.data()), list.size());
        return f;
    }();
    return made;
}

void lasFile(const uint8_t* data, size_t size)
{
    const Folders& f = folders();
    const std::string path = f.las + "/well.las";
    writeFile(path, data, size);
    QuietOutput quiet;

    auto parser = std::make_shared<WellLogParser>();
    parser->Verbose = true;
    parser->setFileName(VelmoraAppData::root_path_of(path));
    beginOperation();
    parser->curvesTable();
    parser->parametersTable();
    for (const auto& section : parser->Sections)
        if (section) section->parametersTable("Params");
    for (const auto& curve : parser->Curves) {
        // Arrays hold at least their kind's minimum length.
        require(curve && curve->Values && curve->Present &&
                    curve->Values->length >= static_cast<uint64_t>(parser->Length) &&
                    curve->Present->length >= static_cast<uint64_t>(parser->Length),
                "a curve holds a value for every data row");
    }
    if (parser->Valid) reached();
    // The catalogue of the folder scan, stored in the project's database.
    WellLogCollection collection(VelmoraAppData::root_path_of(f.project));
    collection.lasfile_add(parser);
    beginOperation();
    static_cast<void>(collection.lasfiles_save());  // the table in memory is checked below
    require(collection.LasFiles && collection.LasFiles->row_count() == (parser->Valid ? 1 : 0),
            "the catalogue holds the valid file");

    beginOperation();
    WellLogManager manager;
    manager.setPath(VelmoraAppData::root_path_of(f.las));

    beginOperation();
    require(WellLogCollection::import_test(VelmoraAppData::root_path_of(f.las), VelmoraAppData::root_path_of(f.wellList),
                                          VelmoraAppData::root_path_of(scratchFolder() + "/well_velocities.txt")),
            "the velocities are written to the scratch folder");

}

void wellList(const uint8_t* data, size_t size)
{
    const Folders& f = folders();
    const std::string path = scratchFolder() + "/wells_in.csv";
    writeFile(path, data, size);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    WellLogCollection collection(VelmoraAppData::root_path_of(f.project));
    // A fuzzed list may be refused whole; only a fault counts.
    static_cast<void>(collection.wells_load_csv(VelmoraAppData::root_path_of(path)));
    std::cout.rdbuf(saved);
    std::cout.clear();
    require(collection.Wells && collection.ApiColumn >= 0, "the well table keeps its API column");
    if (collection.Wells->row_count() > 0) reached();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    beginOperation();
    if (data[0] % 2 == 0)
        lasFile(data + 1, size - 1);
    else
        wellList(data + 1, size - 1);
    return 0;
}
