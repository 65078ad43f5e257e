/*
 * Supplies text keys as compile-time constants, so that code storing a value under a name and code
 * looking it up later agree on the spelling. Nothing here runs, and the constants need no order of
 * calls. Most of them sit directly in Hdr, nested namespaces separate groups that partly reuse the
 * same names, and JobInfo stands beside Hdr for job records. A text passed to
 * ModelGrid::array_bool or array_float becomes the std::string key of a map, so its characters
 * decide which array is found. Renaming a constant touches source code only, while changing its
 * text also changes which stored data it matches.
 */
#pragma once

// The shared vocabulary of the system: names of tables and their columns, keys
// of parameter and option records, launch codes of the tool windows, dataset
// storage kinds, value types, hot-key labels and message keys. A column written
// by one subsystem is found by another only through the identical text, so code
// spells these texts through the constants below, never as its own literal.
//
// Every text is used exactly as written, blanks and misspellings included
// ("Pick_Threshhold" has a double h, Title::SQLiteDatabaseEditor ends with a
// blank). A constant whose text is an identifier carries that text as its name.
//
// The constants are plain C strings: they convert to std::string and QString
// where needed. Compare them as texts (std::string, QString, strcmp), never as
// two pointers.

namespace Tarnwick {

namespace Hdr {

// ---- Tables, table files and parts of stored records
inline constexpr const char* Shot = "Shot";
// `inline` makes this one variable for all source files that include the header; without it each
// of them would hold its own copy. `constexpr` fixes the pointer itself, not just the characters
// behind it. The literal lives for the whole run, so a raw pointer or a std::string_view taken
// from it never dangles. sizeof gives the size of a pointer, not the length of the text.
inline constexpr const char* Station = "Station";
inline constexpr const char* Trace = "Trace";
// A C string turns into bool by a built-in conversion but into std::string through a constructor,
// and overload resolution prefers the built-in one. Given f(bool) and f(const std::string&), the
// call f(Hdr::CMP) picks the bool version. In the same way, a constant passed as the `fill`
// argument of ModelGrid::array_bool compiles and counts as true.
inline constexpr const char* CMP = "CMP";
// Tarnwick also declares a class Table, and a class ModelGrid that shares its name with another
// constant below. After `using namespace Hdr` inside Tarnwick, a plain `Table` finds both the
// class and this text and does not compile. Keep the Hdr:: qualifier for the text.
inline constexpr const char* Table = "Table";
inline constexpr const char* Tables = "Tables";
inline constexpr const char* GeometryTables = "GeometryTables";
inline constexpr const char* TraceTable = "TraceTable";
// The dot keeps this text from being an identifier, so the constant has a name of its own. The
// text cannot be built from Hdr::Shot either: "Shot" + ".table" gives "Shot.table", which is
// another file wherever file names distinguish case.
inline constexpr const char* ShotTableFile = "shot.table";
inline constexpr const char* StationTableFile = "station.table";
inline constexpr const char* DescriptionFile = "Description.file";
inline constexpr const char* Headers = "Headers";
inline constexpr const char* Data = "Data";
inline constexpr const char* Information = "Information";
inline constexpr const char* Database = "Database";
inline constexpr const char* Sqlite = "Sqlite";
inline constexpr const char* Temp = "Temp";
// ("Temp", TableGatherConn): the link of a trace to its row of a header table.
inline constexpr const char* TableGatherConn = "TableGatherConn";
inline constexpr const char* Gathers = "Gathers";
inline constexpr const char* ShotGather = "ShotGather";
inline constexpr const char* StationGather = "StationGather";
inline constexpr const char* Stack = "Stack";
inline constexpr const char* Seismic = "Seismic";
inline constexpr const char* Prestack = "Prestack";
inline constexpr const char* Blobs = "Blobs";

// ---- Identifiers, counters and indices of shots, stations, traces and files
inline constexpr const char* ShotID = "ShotID";
inline constexpr const char* StationID = "StationID";
inline constexpr const char* TraceID = "TraceID";
// This key capitalizes only the S. Other texts write the same word as "SQLite"
// (DatasetMethod_SQLite) or "SQLITE" (SQLITE_DatasetConnections), and a text comparison treats the
// three as unrelated, so take the constant rather than typing the word from memory.
inline constexpr const char* SqliteID = "SqliteID";
inline constexpr const char* TempID = "TempID";
inline constexpr const char* ID = "ID";
inline constexpr const char* Counter = "Counter";
inline constexpr const char* CounterMin = "CounterMin";
inline constexpr const char* CounterMax = "CounterMax";
inline constexpr const char* Counter_Corvistra = "Counter_Corvistra";
inline constexpr const char* ConnectionID = "ConnectionID";
inline constexpr const char* ShotRow = "ShotRow";
inline constexpr const char* StationRow = "StationRow";
inline constexpr const char* TraceRow = "TraceRow";
inline constexpr const char* TraceRowA = "TraceRowA";
inline constexpr const char* TraceRowB = "TraceRowB";
inline constexpr const char* FileID = "FileID";
inline constexpr const char* IndexInFile = "IndexInFile";
inline constexpr const char* IndexInGather = "IndexInGather";
inline constexpr const char* TraceNumber = "TraceNumber";
inline constexpr const char* TraceCode = "TraceCode";
inline constexpr const char* Channel = "Channel";
inline constexpr const char* FFID = "FFID";
inline constexpr const char* LineNumber = "LineNumber";
inline constexpr const char* PointNumber = "PointNumber";
inline constexpr const char* PointIndex = "PointIndex";
inline constexpr const char* Line = "Line";
inline constexpr const char* ShotCount = "ShotCount";
inline constexpr const char* StationCount = "StationCount";
inline constexpr const char* TraceCount = "TraceCount";
inline constexpr const char* UUID = "UUID";
inline constexpr const char* ProcessID = "ProcessID";

// ---- Geometry, positions and coordinate corrections
inline constexpr const char* Easting = "Easting";
// The fits of ModelGrid take a row's position from "Easting" and "Northing". The _Fake and
// _Initial columns are separate entries that a fit does not consult, so a position changed only
// there leaves the fitted rectangle as it was.
inline constexpr const char* Northing = "Northing";
inline constexpr const char* Elevation = "Elevation";
inline constexpr const char* ElevationIndex = "ElevationIndex";
inline constexpr const char* Easting_Fake = "Easting_Fake";
inline constexpr const char* Northing_Fake = "Northing_Fake";
inline constexpr const char* Elevation_Fake = "Elevation_Fake";
inline constexpr const char* Easting_Initial = "Easting_Initial";
inline constexpr const char* Northing_Initial = "Northing_Initial";
inline constexpr const char* Elevation_Initial = "Elevation_Initial";
inline constexpr const char* DistanceMoved = "DistanceMoved";
inline constexpr const char* DirectionMoved = "DirectionMoved";
// Position of a trace's midpoint along a profile line (0 and 1 at its ends).
inline constexpr const char* Projection = "Projection";
inline constexpr const char* Latitude = "Latitude";
inline constexpr const char* Longitude = "Longitude";
inline constexpr const char* Depth = "Depth";
inline constexpr const char* Uphole = "Uphole";
inline constexpr const char* WaterDepth = "WaterDepth";
inline constexpr const char* WaterBottom = "WaterBottom";
inline constexpr const char* WaterVelocity = "WaterVelocity";
inline constexpr const char* AcquisitionElevation = "AcquisitionElevation";
inline constexpr const char* MarineDX = "MarineDX";
inline constexpr const char* MarineDY = "MarineDY";
inline constexpr const char* MarineNodeLayout = "MarineNodeLayout";
inline constexpr const char* IsMarineTrace = "IsMarineTrace";
inline constexpr const char* Offset = "Offset";
inline constexpr const char* Azimuth = "Azimuth";
inline constexpr const char* Distance = "Distance";
inline constexpr const char* Angle = "Angle";
inline constexpr const char* CdpX = "CdpX";
inline constexpr const char* CdpY = "CdpY";
// Inline and crossline numbers are not array indices. ModelGrid gives node (ix, iy) the inline
// m_inlineAtOrigin + ix and the crossline m_crosslineAtOrigin + iy. Both origins start at 1000, so
// node (5, 3) is inline 1005, crossline 1003. Subtract the origins before indexing an [ix][iy]
// array with such numbers.
inline constexpr const char* Inline = "Inline";
inline constexpr const char* Crossline = "Crossline";
inline constexpr const char* BinX = "BinX";
inline constexpr const char* BinY = "BinY";
inline constexpr const char* DX = "DX";
inline constexpr const char* DY = "DY";
inline constexpr const char* ShotLineShift = "ShotLineShift";
inline constexpr const char* StationLineShift = "StationLineShift";
// Same words as ShotLineShift in another order, but a separate key, and the station pair repeats
// the pattern. Swapping the two compiles and then looks up a different entry, so check which one
// the writing side uses before reading it.
inline constexpr const char* LineShiftShot = "LineShiftShot";
inline constexpr const char* LineShiftStation = "LineShiftStation";
inline constexpr const char* GeometryError_Azimuth = "GeometryError_Azimuth";
inline constexpr const char* GeometryError_Distance = "GeometryError_Distance";
inline constexpr const char* MergeGeometryModified = "MergeGeometryModified";
inline constexpr const char* CoordinateScalar = "CoordinateScalar";
inline constexpr const char* ElevationScalar = "ElevationScalar";
inline constexpr const char* TimeScalar = "TimeScalar";
inline constexpr const char* Scalar = "Scalar";
inline constexpr const char* RecordingSystemDelay = "RecordingSystemDelay";
// This is a constant directly in Hdr, whereas Hdr::Correction further down is a namespace holding
// the texts of the choices. Only the underscore against the double colon separates the spellings:
// Hdr::Correction_Uphole is a key, Hdr::Correction::UseUpholeTime a choice. A constant named plain
// `Correction` could not be added to Hdr, because one scope cannot give a variable and a namespace
// the same name.
inline constexpr const char* Correction_Uphole = "Correction_Uphole";
inline constexpr const char* Correction_WaterBottom = "Correction_WaterBottom";

// ---- Flags and states of shots, stations, traces and data
inline constexpr const char* Killed = "Killed";
// ModelGrid counts a table row as live while its "Killed" column is 0. ShotKilled, StationKilled
// and TraceKilled are other keys, so setting one of them does not by itself take a row out of a
// grid fit or out of the interpolation over the nodes.
inline constexpr const char* ShotKilled = "ShotKilled";
inline constexpr const char* StationKilled = "StationKilled";
inline constexpr const char* TraceKilled = "TraceKilled";
inline constexpr const char* DeadTrace = "DeadTrace";
inline constexpr const char* TraceValid = "TraceValid";
// ModelGrid::grid3d stores the ray coverage a second time under this name, so a Grid3D made that
// way answers to both "Valid" and "RayPath_Coverage". "TraceValid" is a different key and finds
// neither of them.
inline constexpr const char* Valid = "Valid";
// Grid layer of a stacked volume: the largest absolute sample of each trace.
inline constexpr const char* Amplitude = "Amplitude";
// Not the array that decides whether a point lies in a usable cell: ModelGrid::locate and
// locate_cell test "RayPath_Coverage". Values stored as "Covered" have no effect on them.
inline constexpr const char* Covered = "Covered";
inline constexpr const char* Editable = "Editable";
// One letter away from Edit::PicksModified, whose text is "PicksModified". The two are separate
// keys, and mixing them up gives no compile error.
inline constexpr const char* PickModified = "PickModified";
inline constexpr const char* Show_KilledFlags = "Show_KilledFlags";
inline constexpr const char* Polarity = "Polarity";
inline constexpr const char* Polarity_Old = "Polarity_Old";
inline constexpr const char* Polarity_Stack = "Polarity_Stack";
inline constexpr const char* HasConflicts = "HasConflicts";
inline constexpr const char* HasSeismic = "HasSeismic";
inline constexpr const char* Compressed = "Compressed";
inline constexpr const char* Uncompressed = "Uncompressed";
inline constexpr const char* Compression = "Compression";
inline constexpr const char* TwoByte = "TwoByte";

// ---- Statics, datums and time shifts ("Statics_" begins every statics column name)
inline constexpr const char* Datum_Final = "Datum_Final";
inline constexpr const char* Datum_Intermediate = "Datum_Intermediate";
// The beginning of a column name, not a whole one. Two C strings cannot be joined with +, so write
// std::string(Hdr::Statics_) + "Elevation", which gives "Statics_Elevation". A test for statics
// columns has to compare the first 8 characters, underscore included. The datum and time keys of
// this group do not begin with it and fail such a test.
inline constexpr const char* Statics_ = "Statics_";
inline constexpr const char* Statics_Elevation = "Statics_Elevation";
inline constexpr const char* Statics_RepVel = "Statics_RepVel";
// Begins with the whole of Statics_RepVel: the first 14 of its 20 characters are the same. A
// begins-with test for the shorter name therefore accepts this column too, so compare complete
// names where only one of them is meant.
inline constexpr const char* Statics_RepVelStatic = "Statics_RepVelStatic";
inline constexpr const char* Time_Intermediate = "Time_Intermediate";
inline constexpr const char* TimeShift = "TimeShift";
inline constexpr const char* ApplyTimeShift = "ApplyTimeShift";
inline constexpr const char* PhaseRotation = "PhaseRotation";
inline constexpr const char* ApplyPhaseRotation = "ApplyPhaseRotation";
inline constexpr const char* TimeWindow_TimeShift = "TimeWindow_TimeShift";

// ---- Picks, pick kinds and pick options
inline constexpr const char* Pick = "Pick";
inline constexpr const char* Pick_User = "Pick_User";
inline constexpr const char* Pick_Time = "Pick_Time";
inline constexpr const char* Pick_Name = "Pick_Name";
inline constexpr const char* Pick_From = "Pick_From";
inline constexpr const char* Pick_To = "Pick_To";
inline constexpr const char* Pick_Stack = "Pick_Stack";
inline constexpr const char* Pick_CrossCorr = "Pick_CrossCorr";
inline constexpr const char* Pick_Threshhold = "Pick_Threshhold";
inline constexpr const char* Pick_AmplitudeOnset = "Pick_AmplitudeOnset";
inline constexpr const char* Pick_NearestTime = "Pick_NearestTime";
inline constexpr const char* Pick_TomoVNS = "Pick_TomoVNS";
inline constexpr const char* Pick_TomoAANS = "Pick_TomoAANS";
inline constexpr const char* Pick_TomoPredicted = "Pick_TomoPredicted";
// The numbers run from 1 to 6. A name built in a loop as std::string("Pick_Back") +
// std::to_string(i) matches these constants for i = 1 to 6, while a loop starting at 0 first
// produces "Pick_Back0", which is none of them.
inline constexpr const char* Pick_Back1 = "Pick_Back1";
inline constexpr const char* Pick_Back2 = "Pick_Back2";
inline constexpr const char* Pick_Back3 = "Pick_Back3";
inline constexpr const char* Pick_Back4 = "Pick_Back4";
inline constexpr const char* Pick_Back5 = "Pick_Back5";
inline constexpr const char* Pick_Back6 = "Pick_Back6";
// This series begins with a name without a number, unlike Pick_Back1 to Pick_Back6. A loop that
// appends 1, 2 and 3 reaches Pick_NN1 to Pick_NN3 but misses this one, and a begins-with test for
// "Pick_NN" catches all four.
inline constexpr const char* Pick_NN = "Pick_NN";
inline constexpr const char* Pick_NN1 = "Pick_NN1";
inline constexpr const char* Pick_NN2 = "Pick_NN2";
inline constexpr const char* Pick_NN3 = "Pick_NN3";
inline constexpr const char* PickEvent = "PickEvent";
// Not the text that stands for the absence of an event: the "PickEvent" choice of no event to snap
// to is "None" (PickEvent_None). A test for one of the two does not recognize the other.
inline constexpr const char* NoSnap = "NoSnap";
inline constexpr const char* Peak = "Peak";
inline constexpr const char* Trough = "Trough";
inline constexpr const char* PlusToMinus = "PlusToMinus";
inline constexpr const char* MinusToPlus = "MinusToPlus";
inline constexpr const char* ProbPick = "ProbPick";
inline constexpr const char* ProbabilityPicks = "ProbabilityPicks";
inline constexpr const char* StackPick = "StackPick";
inline constexpr const char* Residual = "Residual";
inline constexpr const char* PredictedDelayTime = "PredictedDelayTime";
inline constexpr const char* PickerShotPolygonRequirement = "PickerShotPolygonRequirement";
inline constexpr const char* PickerStationPolygonRequirement = "PickerStationPolygonRequirement";
inline constexpr const char* PolyPickOK = "PolyPickOK";
inline constexpr const char* WindowQC = "WindowQC";
inline constexpr const char* AnalysisPickShift = "AnalysisPickShift";

// ---- Samples, times and trace lengths
inline constexpr const char* Sample0 = "Sample0";
// Sample0 and Sample_0 both exist, as do SampleInterval and Sample_Interval. The underscore makes
// them different keys, so a value stored as "Sample_0" is not found by asking for "Sample0". When
// adding a reader, look up which spelling its record was written with.
inline constexpr const char* Sample_0 = "Sample_0";
inline constexpr const char* SampleInterval = "SampleInterval";
inline constexpr const char* Sample_Interval = "Sample_Interval";
inline constexpr const char* SamplesPerTrace = "SamplesPerTrace";
inline constexpr const char* SampleCount = "SampleCount";
inline constexpr const char* SampleMin = "SampleMin";
inline constexpr const char* SampleMax = "SampleMax";
inline constexpr const char* TraceSampleMin = "TraceSampleMin";
inline constexpr const char* TraceSampleMax = "TraceSampleMax";
inline constexpr const char* MinTime = "MinTime";
inline constexpr const char* MaxTime = "MaxTime";
inline constexpr const char* Time = "Time";
inline constexpr const char* Time0 = "Time0";
inline constexpr const char* VerticalTime = "VerticalTime";
inline constexpr const char* ArrayLengthI = "ArrayLengthI";
inline constexpr const char* ArrayLengthC = "ArrayLengthC";
inline constexpr const char* ArrayLengthZ = "ArrayLengthZ";
inline constexpr const char* WindowedNoise = "WindowedNoise";
inline constexpr const char* NoiseRatio = "NoiseRatio";
inline constexpr const char* MixerCorr = "MixerCorr";
inline constexpr const char* MixerNoiseLevel = "MixerNoiseLevel";
inline constexpr const char* MixerGroup = "MixerGroup";
inline constexpr const char* MixerIndexInGroup = "MixerIndexInGroup";
inline constexpr const char* Data_RMS = "Data_RMS";
inline constexpr const char* Data_Min = "Data_Min";
inline constexpr const char* Data_Max = "Data_Max";
inline constexpr const char* TraceStretch = "TraceStretch";

// ---- Dataset storage, connections and data sources
inline constexpr const char* DatasetMethod = "DatasetMethod";
inline constexpr const char* DatasetMethod_Echos = "DatasetMethod_Echos";
inline constexpr const char* DatasetMethod_Cardovane = "DatasetMethod_Cardovane";
inline constexpr const char* DatasetMethod_Geometry = "DatasetMethod_Geometry";
// The prefix is part of the text, so a comparison with plain "HDF5" fails. To get the bare kind,
// cut off the first 14 characters, "DatasetMethod_" with its underscore: "DatasetMethod_HDF5" then
// leaves "HDF5".
inline constexpr const char* DatasetMethod_HDF5 = "DatasetMethod_HDF5";
inline constexpr const char* DatasetMethod_Hybrid = "DatasetMethod_Hybrid";
inline constexpr const char* DatasetMethod_MDIO = "DatasetMethod_MDIO";
inline constexpr const char* DatasetMethod_KRV = "DatasetMethod_KRV";
inline constexpr const char* DatasetMethod_PSQL = "DatasetMethod_PSQL";
inline constexpr const char* DatasetMethod_SQLite = "DatasetMethod_SQLite";
inline constexpr const char* DatasetMethod_Seismic = "DatasetMethod_Seismic";
inline constexpr const char* DatasetMethod_Standard = "DatasetMethod_Standard";
inline constexpr const char* DatasetMethod_VDS = "DatasetMethod_VDS";
inline constexpr const char* DatasetConnections = "DatasetConnections";
// The merge description's list of its connection records ("id_1000.connection,…").
inline constexpr const char* DatasetConnectionList = "DatasetConnectionList";
// The capitals here break the pattern of the neighbouring keys. Joining the tail of a
// DatasetMethod_ text with "_DatasetConnections" works for HDF5, where "HDF5" gives
// "HDF5_DatasetConnections". For DatasetMethod_SQLite it gives "SQLite_DatasetConnections", which
// is not this text, so that kind needs its constant chosen explicitly.
inline constexpr const char* SQLITE_DatasetConnections = "SQLITE_DatasetConnections";
inline constexpr const char* Seismic_DatasetConnections = "Seismic_DatasetConnections";
inline constexpr const char* HDF5_DatasetConnections = "HDF5_DatasetConnections";
inline constexpr const char* MDIO_DatasetConnections = "MDIO_DatasetConnections";
inline constexpr const char* KRV_DatasetConnections = "KRV_DatasetConnections";
inline constexpr const char* PSQL_DatasetConnections = "PSQL_DatasetConnections";
inline constexpr const char* VDS_DatasetConnections = "VDS_DatasetConnections";
// Fewer storage kinds have a prestack key than have a connections key: there is one for Seismic,
// HDF5, KRV and PSQL, none for SQLITE, MDIO and VDS. Code that goes through the connection keys
// and swaps the ending must allow for kinds without a counterpart.
inline constexpr const char* Seismic_Prestack = "Seismic_Prestack";
inline constexpr const char* HDF5_Prestack = "HDF5_Prestack";
inline constexpr const char* KRV_Prestack = "KRV_Prestack";
inline constexpr const char* PSQL_Prestack = "PSQL_Prestack";
inline constexpr const char* IOM_StorageMethod = "IOM_StorageMethod";
inline constexpr const char* DataSource = "DataSource";
inline constexpr const char* Image_DataSource = "Image_DataSource";
inline constexpr const char* UpdateTime = "UpdateTime";
inline constexpr const char* UpdateError = "UpdateError";
inline constexpr const char* DateCreated = "DateCreated";
inline constexpr const char* DateModified = "DateModified";
inline constexpr const char* Dataset_FullPath = "Dataset_FullPath";
inline constexpr const char* Merge_FullPath = "Merge_FullPath";
inline constexpr const char* Order = "Order";
inline constexpr const char* LastExecution = "LastExecution";
inline constexpr const char* LastUpdate = "LastUpdate";
inline constexpr const char* GLI = "GLI";
inline constexpr const char* Segy = "Segy";
inline constexpr const char* Geometry = "Geometry";
inline constexpr const char* BinaryPicks = "BinaryPicks";

// ---- Names, paths, files, units, projects and general keys
inline constexpr const char* Name = "Name";
inline constexpr const char* Description = "Description";
inline constexpr const char* Version = "Version";
inline constexpr const char* Project = "Project";
inline constexpr const char* ProjectName = "ProjectName";
inline constexpr const char* ProjectPath = "ProjectPath";
inline constexpr const char* ProjectID = "ProjectID";
inline constexpr const char* DatasetName = "DatasetName";
// The keys from here to DX_DY_Name put an underscore before "Name", while ProjectName and
// DatasetName just above have none. The spelling of such a key therefore cannot be worked out from
// the word in front of it.
inline constexpr const char* Gravity_Name = "Gravity_Name";
inline constexpr const char* Image_Name = "Image_Name";
inline constexpr const char* Stack_Name = "Stack_Name";
inline constexpr const char* Gather_Name = "Gather_Name";
inline constexpr const char* Velocity_Name = "Velocity_Name";
inline constexpr const char* Offset_Name = "Offset_Name";
inline constexpr const char* DX_DY_Name = "DX_DY_Name";
inline constexpr const char* Path = "Path";
inline constexpr const char* FileName = "FileName";
inline constexpr const char* File = "File";
inline constexpr const char* FileType = "FileType";
inline constexpr const char* SegyFileName = "SegyFileName";
inline constexpr const char* DictionaryFileName = "DictionaryFileName";
// The text holds a blank, so the constant's name and its text differ. A record has to contain
// "Single SEGY"; the literal "SingleSEGY" would not match it.
inline constexpr const char* SingleSEGY = "Single SEGY";
inline constexpr const char* Method = "Method";
inline constexpr const char* Sort = "Sort";
inline constexpr const char* Stream = "Stream";
inline constexpr const char* Sensor = "Sensor";
inline constexpr const char* Units = "Units";
// Feet and Meters are plain names with no conversion factor attached. ModelGrid keeps its origin
// and spacing as bare numbers, 100 for the default spacing and 0.5 for the smallest, without
// noting a unit. Positions in mixed units must be brought to one unit before they reach a grid
// fit, because the fit cannot tell them apart.
inline constexpr const char* Feet = "Feet";
inline constexpr const char* Meters = "Meters";
inline constexpr const char* None = "None";
inline constexpr const char* Input = "Input";
inline constexpr const char* Cardovane = "Cardovane";
inline constexpr const char* Velmora = "Velmora";
inline constexpr const char* Oxlark = "Oxlark";
inline constexpr const char* BrellinHome = "BrellinHome";
inline constexpr const char* VelmoraPathList = "VelmoraPathList";
inline constexpr const char* WellCollection = "WellCollection";
inline constexpr const char* UpholeSurvey = "UpholeSurvey";
inline constexpr const char* GravityProject = "GravityProject";
inline constexpr const char* GravityModel = "GravityModel";
inline constexpr const char* GravityBinning = "GravityBinning";
inline constexpr const char* GravityItem = "GravityItem";
inline constexpr const char* Polygon = "Polygon";
inline constexpr const char* ProfileLine = "ProfileLine";
inline constexpr const char* ProfileCollectionName = "ProfileCollectionName";
inline constexpr const char* VelocityVersionName = "VelocityVersionName";
inline constexpr const char* VolumeType = "VolumeType";
inline constexpr const char* JobCreationDate = "JobCreationDate";
inline constexpr const char* ThreadCount = "ThreadCount";
inline constexpr const char* User = "User";
inline constexpr const char* Password = "Password";
inline constexpr const char* Port = "Port";
inline constexpr const char* Host = "Host";
inline constexpr const char* Plane = "Plane";
inline constexpr const char* Primary = "Primary";
inline constexpr const char* Secondary = "Secondary";
inline constexpr const char* WindowLayout = "WindowLayout";
inline constexpr const char* WindowLayoutNew = "WindowLayoutNew";
inline constexpr const char* WindowLayoutStandard = "WindowLayoutStandard";
inline constexpr const char* SuggestionsOn = "SuggestionsOn";

// ---- Model grids, velocities, weights, trends and ray paths
inline constexpr const char* Velocity = "Velocity";
inline constexpr const char* Slowness = "Slowness";
inline constexpr const char* Eta = "Eta";
inline constexpr const char* NMO = "NMO";
inline constexpr const char* NodeZ = "NodeZ";
inline constexpr const char* MinZ = "MinZ";
inline constexpr const char* MaxZ = "MaxZ";
inline constexpr const char* Count = "Count";
inline constexpr const char* Weight = "Weight";
inline constexpr const char* WeightH = "WeightH";
inline constexpr const char* WeightV = "WeightV";
inline constexpr const char* Error = "Error";
inline constexpr const char* Change = "Change";
inline constexpr const char* ChangeH = "ChangeH";
inline constexpr const char* ChangeV = "ChangeV";
// ModelGrid::crude_cover_append adds to this array instead of replacing it. A node reached by two
// cells with counts 3 and 5 gains 8, and appending the same coverage a second time adds another 8.
// Reset the array first when a fresh fold is wanted.
inline constexpr const char* Fold = "Fold";
inline constexpr const char* FoldMap = "FoldMap";
inline constexpr const char* Digi = "Digi";
inline constexpr const char* SumRatio = "SumRatio";
inline constexpr const char* DepthChange = "DepthChange";
inline constexpr const char* Density = "Density";
inline constexpr const char* Surface = "Surface";
inline constexpr const char* MaxDepth = "MaxDepth";
inline constexpr const char* BlendFunction = "BlendFunction";
inline constexpr const char* UseBlendFunction = "UseBlendFunction";
inline constexpr const char* ForceIncrease = "ForceIncrease";
inline constexpr const char* IncreaseRatio = "IncreaseRatio";
inline constexpr const char* VelocityIncrease = "VelocityIncrease";
inline constexpr const char* Velocity_Initial = "Velocity_Initial";
inline constexpr const char* ModelGrid = "ModelGrid";
inline constexpr const char* ModelName_SWI = "ModelName_SWI";
inline constexpr const char* ModelName_VNS = "ModelName_VNS";
inline constexpr const char* ModelName_AANS = "ModelName_AANS";
inline constexpr const char* ModelName_DelayTime = "ModelName_DelayTime";
inline constexpr const char* ModelDirty = "ModelDirty";
inline constexpr const char* SolutionDirty = "SolutionDirty";
inline constexpr const char* Magnitude = "Magnitude";
inline constexpr const char* VerticalProfile = "VerticalProfile";
inline constexpr const char* VerticalProfiles = "VerticalProfiles";
inline constexpr const char* Trend_Velocity = "Trend_Velocity";
inline constexpr const char* Trend_Time = "Trend_Time";
// ModelGrid::locate and locate_cell accept a point only when all four nodes around it are set in
// the array of this name. An array that does not exist yet is created all false and causes no
// error. If the writing side used any other spelling, the points would simply be rejected one
// after another, which looks like missing coverage rather than a wrong name.
inline constexpr const char* RayPath_Coverage = "RayPath_Coverage";
inline constexpr const char* RayPath_MaxOffset = "RayPath_MaxOffset";
inline constexpr const char* RayPath_MinOffset = "RayPath_MinOffset";
inline constexpr const char* RayPath_PathLength = "RayPath_PathLength";
inline constexpr const char* RayPath_TravelTime = "RayPath_TravelTime";
inline constexpr const char* Anisotropy_Fold = "Anisotropy_Fold";
inline constexpr const char* Anisotropy_Azimuth = "Anisotropy_Azimuth";
inline constexpr const char* Anisotropy_Percent = "Anisotropy_Percent";
inline constexpr const char* MinVelocity = "MinVelocity";
inline constexpr const char* MaxVelocity = "MaxVelocity";
inline constexpr const char* MaxFrequency = "MaxFrequency";
inline constexpr const char* NumAzimuth = "NumAzimuth";
// Offset limits occur in three spellings: "MinOffset" here, "RayPath_MinOffset" for the array that
// crude_cover_append keeps per node, and the shortened "AANS_MinOff" and "VNS_MinOff" of the
// tomography columns. Putting a prefix in front of this text gives the ray-path name but not the
// tomography ones.
inline constexpr const char* MinOffset = "MinOffset";
inline constexpr const char* MaxOffset = "MaxOffset";
inline constexpr const char* MaxShotOffset = "MaxShotOffset";
inline constexpr const char* MinLineFold = "MinLineFold";
inline constexpr const char* InterpolationLevel = "InterpolationLevel";
inline constexpr const char* InterpolationMethod = "InterpolationMethod";

// ---- AANS tomography columns
inline constexpr const char* AANS = "AANS";
// Apart from the prefix, the AANS_ names recur in the VNS_ group below. Code serving both can join
// the prefix with a common ending: "AANS" + "_MinOff" and "VNS" + "_MinOff" are both constants. An
// ending added to one group needs its twin in the other for such code to keep working.
inline constexpr const char* AANS_MinOff = "AANS_MinOff";
inline constexpr const char* AANS_MaxOff = "AANS_MaxOff";
inline constexpr const char* AANS_OffRange = "AANS_OffRange";
inline constexpr const char* AANS_Weight = "AANS_Weight";
inline constexpr const char* AANS_Count = "AANS_Count";
inline constexpr const char* AANS_Error = "AANS_Error";
inline constexpr const char* AANS_Error_SC = "AANS_Error_SC";
inline constexpr const char* AANS_Residual = "AANS_Residual";
inline constexpr const char* AANS_ResidualGS = "AANS_ResidualGS";
inline constexpr const char* AANS_SumXX = "AANS_SumXX";
inline constexpr const char* AANS_SumX = "AANS_SumX";
inline constexpr const char* AANS_SumD = "AANS_SumD";
inline constexpr const char* AANS_SumXD = "AANS_SumXD";
inline constexpr const char* AANS_SumW = "AANS_SumW";
inline constexpr const char* AANS_DirectVelocity = "AANS_DirectVelocity";
inline constexpr const char* AANS_DirectVelocity_Count = "AANS_DirectVelocity_Count";
inline constexpr const char* AANS_DirectVelocity_Sum = "AANS_DirectVelocity_Sum";

// ---- VNS tomography columns
inline constexpr const char* VNS = "VNS";
// VNS_SlopeFold, VNS_SlopeV and VNS_TotalResidual have no partner in the AANS_ group. Exchanging
// the prefix therefore works for every AANS_ name but not for every VNS_ name, and shared code has
// to treat these three separately.
inline constexpr const char* VNS_SlopeFold = "VNS_SlopeFold";
inline constexpr const char* VNS_SumXX = "VNS_SumXX";
inline constexpr const char* VNS_SumX = "VNS_SumX";
inline constexpr const char* VNS_SumD = "VNS_SumD";
inline constexpr const char* VNS_SumXD = "VNS_SumXD";
inline constexpr const char* VNS_SumW = "VNS_SumW";
inline constexpr const char* VNS_SlopeV = "VNS_SlopeV";
inline constexpr const char* VNS_MinOff = "VNS_MinOff";
inline constexpr const char* VNS_MaxOff = "VNS_MaxOff";
inline constexpr const char* VNS_OffRange = "VNS_OffRange";
inline constexpr const char* VNS_Weight = "VNS_Weight";
inline constexpr const char* VNS_Count = "VNS_Count";
inline constexpr const char* VNS_Error = "VNS_Error";
inline constexpr const char* VNS_Error_SC = "VNS_Error_SC";
inline constexpr const char* VNS_Residual = "VNS_Residual";
inline constexpr const char* VNS_ResidualGS = "VNS_ResidualGS";
inline constexpr const char* VNS_TotalResidual = "VNS_TotalResidual";
inline constexpr const char* VNS_DirectVelocity = "VNS_DirectVelocity";
inline constexpr const char* VNS_DirectVelocity_Count = "VNS_DirectVelocity_Count";
inline constexpr const char* VNS_DirectVelocity_Sum = "VNS_DirectVelocity_Sum";

// ---- Anisotropy (VTI)
inline constexpr const char* VTI = "VTI";
inline constexpr const char* VTI_In_Use = "VTI_In_Use";
inline constexpr const char* VTI_Delta = "VTI_Delta";
inline constexpr const char* VTI_Epsilon = "VTI_Epsilon";
inline constexpr const char* VTI_Angle = "VTI_Angle";
inline constexpr const char* VTI_SinAngle = "VTI_SinAngle";
inline constexpr const char* VTI_CosAngle = "VTI_CosAngle";
inline constexpr const char* VTI_Constant_Apply = "VTI_Constant_Apply";
inline constexpr const char* VTI_Constant_Delta = "VTI_Constant_Delta";
inline constexpr const char* VTI_Constant_Epsilon = "VTI_Constant_Epsilon";

// ---- Shear-wave columns
inline constexpr const char* Shear_Velocity = "Shear_Velocity";
inline constexpr const char* Shear_Ratio = "Shear_Ratio";
inline constexpr const char* Shear_Alpha = "Shear_Alpha";
inline constexpr const char* Shear_Beta = "Shear_Beta";
inline constexpr const char* Shear_Error = "Shear_Error";
// Stands with the shear columns but lacks their prefix, so collecting names that begin with
// "Shear_" leaves it out. The text also has no apostrophe, unlike the usual written form of
// Poisson's ratio.
inline constexpr const char* Poissons_Ratio = "Poissons_Ratio";

// ---- Dip and correlation columns
inline constexpr const char* DipI_SS = "DipI_SS";
// The first four characters, "DipC", are also those of DipCorr. A check on a short beginning would
// take one for the other; including the underscore, "DipC_", separates them.
inline constexpr const char* DipC_SS = "DipC_SS";
inline constexpr const char* DipR_SS = "DipR_SS";
inline constexpr const char* DipAz_SS = "DipAz_SS";
inline constexpr const char* DipCorr = "DipCorr";
inline constexpr const char* MaxCorr = "MaxCorr";

// ---- Delay-time analysis keys and columns
inline constexpr const char* DelayTime = "DelayTime";
inline constexpr const char* Branch = "Branch";
inline constexpr const char* BranchCount = "BranchCount";
inline constexpr const char* DTA_Analysis = "DTA_Analysis";
// No underscore follows "DTA_Analysis" here. Searching for names that begin with "DTA_Analysis_"
// finds the JustDT, JustV and Sequence keys but not this one, while searching for "DTA_Analysis"
// also returns the plain key and this one.
inline constexpr const char* DTA_AnalysisTree = "DTA_AnalysisTree";
inline constexpr const char* DTA_Analysis_JustDT = "DTA_Analysis_JustDT";
inline constexpr const char* DTA_Analysis_JustV = "DTA_Analysis_JustV";
inline constexpr const char* DTA_Analysis_Sequence = "DTA_Analysis_Sequence";
inline constexpr const char* DTA_MaxAnalysisBranch = "DTA_MaxAnalysisBranch";
// Like Statics_, these four texts ending in an underscore are only beginnings; a suffix has to be
// appended before they name anything complete. Suffix "2", for instance, turns this one into
// "DT_Prob_Time_2". Values that belong together need the same suffix on all four beginnings, or a
// reader combines entries of different sets.
inline constexpr const char* DT_Prob_Time_ = "DT_Prob_Time_";
inline constexpr const char* DT_Prob_StdDev_ = "DT_Prob_StdDev_";
inline constexpr const char* DT_Prob_Logit_ = "DT_Prob_Logit_";
inline constexpr const char* DT_Prob_Alpha_ = "DT_Prob_Alpha_";
inline constexpr const char* Analysis_DV = "Analysis_DV";
inline constexpr const char* Analysis_DF = "Analysis_DF";
inline constexpr const char* Analysis_NumF = "Analysis_NumF";
inline constexpr const char* Analysis_NumV = "Analysis_NumV";
inline constexpr const char* Analysis_UseGrid = "Analysis_UseGrid";
inline constexpr const char* Analysis_Anisotropy = "Analysis_Anisotropy";

// ---- Common-image-gather pick columns
inline constexpr const char* CIG_Pick_Pick = "CIG_Pick_Pick";
// The prefix of this group is "CIG_Pick_", 9 characters long. The repeated word in CIG_Pick_Pick
// is not a slip of the keyboard to be shortened: cutting the prefix off leaves "Pick" there and
// "Corr" here.
inline constexpr const char* CIG_Pick_Corr = "CIG_Pick_Corr";
inline constexpr const char* CIG_Pick_Valid = "CIG_Pick_Valid";
inline constexpr const char* CIG_Pick_Ignore = "CIG_Pick_Ignore";
inline constexpr const char* CIG_Pick_Utility = "CIG_Pick_Utility";
inline constexpr const char* CIG_Pick_Pred_Parabola = "CIG_Pick_Pred_Parabola";

// ---- Sorts, bins, index ranges, polygons and gather grouping
inline constexpr const char* DxDySorts = "DxDySorts";
// Differs from DxDySorts in both capitals and underscores, and both are live keys. Normalizing
// case alone does not make them equal: in lower case they read "dx_dy_sorts" and "dxdysorts".
inline constexpr const char* DX_DY_Sorts = "DX_DY_Sorts";
inline constexpr const char* DX_DY = "DX_DY";
inline constexpr const char* MinIndexX = "MinIndexX";
inline constexpr const char* MaxIndexX = "MaxIndexX";
inline constexpr const char* MinIndexY = "MinIndexY";
inline constexpr const char* MaxIndexY = "MaxIndexY";
inline constexpr const char* RangeX = "RangeX";
inline constexpr const char* RangeY = "RangeY";
inline constexpr const char* StartX = "StartX";
inline constexpr const char* StartY = "StartY";
inline constexpr const char* EndX = "EndX";
inline constexpr const char* EndY = "EndY";
inline constexpr const char* BinSize = "BinSize";
inline constexpr const char* BinSpacing = "BinSpacing";
inline constexpr const char* BinRadius = "BinRadius";
inline constexpr const char* BinCount = "BinCount";
inline constexpr const char* Offset_Method = "Offset_Method";
inline constexpr const char* StackFold = "StackFold";
inline constexpr const char* AzimuthCone = "AzimuthCone";
inline constexpr const char* ApplyTimeLimits = "ApplyTimeLimits";
inline constexpr const char* ApplyAzimuth = "ApplyAzimuth";
inline constexpr const char* ConvexHull = "ConvexHull";
inline constexpr const char* Polygon_CdpMethod = "Polygon_CdpMethod";
inline constexpr const char* Polygon_ShotMethod = "Polygon_ShotMethod";
inline constexpr const char* Polygon_StationMethod = "Polygon_StationMethod";
inline constexpr const char* GatherGrouping_Column = "GatherGrouping_Column";
inline constexpr const char* GatherGrouping_Count = "GatherGrouping_Count";
inline constexpr const char* GatherGrouping_Method = "GatherGrouping_Method";
inline constexpr const char* GatherGrouping_Table = "GatherGrouping_Table";

// ---- Cluster (MPI) process kinds
inline constexpr const char* ProcessMPI = "ProcessMPI";
// Several kinds begin with the text of another: "ProcessMPI_Test" opens ProcessMPI_Test2 and
// ProcessMPI_TestSpeed, "ProcessMPI_Flow" opens ProcessMPI_FlowCardovane, and "ProcessMPI_VNS"
// opens ProcessMPI_VNS_Blocks. Compare complete texts when choosing a process. If a begins-with
// test cannot be avoided, try the longer names first, otherwise the shorter one claims them.
inline constexpr const char* ProcessMPI_AANS = "ProcessMPI_AANS";
inline constexpr const char* ProcessMPI_VNS = "ProcessMPI_VNS";
inline constexpr const char* ProcessMPI_DT = "ProcessMPI_DT";
inline constexpr const char* ProcessMPI_Flow = "ProcessMPI_Flow";
inline constexpr const char* ProcessMPI_FlowCardovane = "ProcessMPI_FlowCardovane";
inline constexpr const char* ProcessMPI_Test = "ProcessMPI_Test";
inline constexpr const char* ProcessMPI_Test2 = "ProcessMPI_Test2";
inline constexpr const char* ProcessMPI_TestSpeed = "ProcessMPI_TestSpeed";
inline constexpr const char* ProcessMPI_VNS_Blocks = "ProcessMPI_VNS_Blocks";

// ---- Gravity tensor components and prism keys
inline constexpr const char* Tx = "Tx";
inline constexpr const char* Ty = "Ty";
inline constexpr const char* Tz = "Tz";
// The gravity gradient tensor is symmetric, Txy being equal to Tyx, so six names cover its nine
// components. Code that forms a name from two axis letters has to put the alphabetically earlier
// one first: the pair (z, x) is found as "Txz".
inline constexpr const char* Txx = "Txx";
inline constexpr const char* Txy = "Txy";
inline constexpr const char* Txz = "Txz";
inline constexpr const char* Tyy = "Tyy";
inline constexpr const char* Tyz = "Tyz";
inline constexpr const char* Tzz = "Tzz";
inline constexpr const char* PrismNumZ = "PrismNumZ";
inline constexpr const char* PrismBottomZ = "PrismBottomZ";
inline constexpr const char* PrismCenterZ = "PrismCenterZ";
inline constexpr const char* PrismHeight = "PrismHeight";
inline constexpr const char* PrismBottomTopRatio = "PrismBottomTopRatio";

// ---- Value types and their short tags (the value-type codes use the first
// eight names)
inline constexpr const char* Int64 = "Int64";
inline constexpr const char* Int32 = "Int32";
inline constexpr const char* Int16 = "Int16";
inline constexpr const char* Int8 = "Int8";
inline constexpr const char* Float_IEEE = "Float_IEEE";
// Float_IBM and Float_IEEE are both four bytes wide but encode numbers differently, so choosing
// the wrong name gives wrong values without any size error. The bytes 0x41100000 are 1.0 as an IBM
// float and 9.0 as an IEEE float.
inline constexpr const char* Float_IBM = "Float_IBM";
inline constexpr const char* Float64 = "Float64";
inline constexpr const char* Bool = "Bool";
// Lies outside the eight names used by the value-type codes, which end with Bool, although it does
// have a short tag. A loop over the eight codes does not come to it.
inline constexpr const char* Text = "Text";
// The parentheses belong to the text. Tags and type names cannot be paired by position: the first
// three tags line up with Int64, Int32 and Int16, but the fourth tag is "(IEEE)" while the fourth
// name is Int8, which has no tag. The digit counts bytes rather than bits, so "(8I)" goes with
// Int64 (8 x 8 = 64) and not with Int8.
inline constexpr const char* Tag_8I = "(8I)";
inline constexpr const char* Tag_4I = "(4I)";
inline constexpr const char* Tag_2I = "(2I)";
inline constexpr const char* Tag_IEEE = "(IEEE)";
inline constexpr const char* Tag_IBM = "(IBM)";
inline constexpr const char* Tag_8F = "(8F)";
inline constexpr const char* Tag_BOOL = "(BOOL)";
inline constexpr const char* Tag_TEXT = "(TEXT)";

// ---- Launch codes of tool windows
inline constexpr const char* LCAANSMapWidget = "LCAANSMapWidget";
// A C++ switch cannot branch on texts, so choosing a window by launch code takes a chain of text
// comparisons or a map keyed by std::string. An unknown code is then just a failed lookup, which
// the caller has to handle itself.
inline constexpr const char* LCASCIIImportDatabase = "LCASCIIImportDatabase";
inline constexpr const char* LCDXDYWidget = "LCDXDYWidget";
// The code begins with "LC", and the second C is the first letter of the name that follows.
// Stripping a prefix must remove exactly two characters, not all leading capitals:
// "LCCorvistraTrainingWidget" leaves "CorvistraTrainingWidget".
inline constexpr const char* LCCorvistraTrainingWidget = "LCCorvistraTrainingWidget";
inline constexpr const char* LCDelayTimeWidget = "LCDelayTimeWidget";
inline constexpr const char* LCDepthBuilder = "LCDepthBuilder";
inline constexpr const char* LCElastic2D = "LCElastic2D";
inline constexpr const char* LCEposMerge = "LCEposMerge";
inline constexpr const char* LCEposScan = "LCEposScan";
inline constexpr const char* LCEposSurveyWidget = "LCEposSurveyWidget";
inline constexpr const char* LCCardovaneTomoExport = "LCCardovaneTomoExport";
inline constexpr const char* LCCardovaneMergeWidget = "LCCardovaneMergeWidget";
inline constexpr const char* LCCardovaneProject = "LCCardovaneProject";
inline constexpr const char* LCCardovaneTomography = "LCCardovaneTomography";
inline constexpr const char* LCGlobalBasemap = "LCGlobalBasemap";
inline constexpr const char* LCGravityGridWidget = "LCGravityGridWidget";
inline constexpr const char* LCGravityItemWidget = "LCGravityItemWidget";
inline constexpr const char* LCGravityModelWidget = "LCGravityModelWidget";
inline constexpr const char* LCGravityProjectWidget = "LCGravityProjectWidget";
inline constexpr const char* LCHorizontalProfiles = "LCHorizontalProfiles";
// The next three codes extend this one with _Gather, _Stack and _Velocity. A begins-with test for
// "LCImageProject" accepts all four, so test the longer codes first or compare the whole text.
inline constexpr const char* LCImageProject = "LCImageProject";
inline constexpr const char* LCImageProject_Gather = "LCImageProject_Gather";
inline constexpr const char* LCImageProject_Stack = "LCImageProject_Stack";
inline constexpr const char* LCImageProject_Velocity = "LCImageProject_Velocity";
inline constexpr const char* LCMoveoutTrendAzimuthDisplay = "LCMoveoutTrendAzimuthDisplay";
inline constexpr const char* LCMoveoutTrendDisplay = "LCMoveoutTrendDisplay";
inline constexpr const char* LCVelmora = "LCVelmora";
inline constexpr const char* LCOxlark = "LCOxlark";
inline constexpr const char* LCPickerWidget = "LCPickerWidget";
inline constexpr const char* LCProfileCompare = "LCProfileCompare";
inline constexpr const char* LCProfileViewerWidget = "LCProfileViewerWidget";
inline constexpr const char* LCProfileWidget = "LCProfileWidget";
inline constexpr const char* LCProjectDatabaseWidget = "LCProjectDatabaseWidget";
inline constexpr const char* LCRefractionProject = "LCRefractionProject";
inline constexpr const char* LCResidualSolutionWidget = "LCResidualSolutionWidget";
inline constexpr const char* LCSWIMainWindow = "LCSWIMainWindow";
inline constexpr const char* LCSegyMapEditor = "LCSegyMapEditor";
inline constexpr const char* LCSegyPicker = "LCSegyPicker";
inline constexpr const char* LCStackCompareWidget = "LCStackCompareWidget";
inline constexpr const char* LCStackViewer = "LCStackViewer";
inline constexpr const char* LCStackWidget = "LCStackWidget";
inline constexpr const char* LCTCPServerWidget = "LCTCPServerWidget";
inline constexpr const char* LCUpholeProjectWidget = "LCUpholeProjectWidget";
inline constexpr const char* LCUpholeSurveyWidget = "LCUpholeSurveyWidget";
inline constexpr const char* LCVNSMapWidget = "LCVNSMapWidget";
inline constexpr const char* LCVNSProfileWidget = "LCVNSProfileWidget";
inline constexpr const char* LCVelPickerWidget = "LCVelPickerWidget";
inline constexpr const char* LCVelocityCompareWidget = "LCVelocityCompareWidget";
inline constexpr const char* LCVerticalProfiles = "LCVerticalProfiles";
inline constexpr const char* LCViewingApplication = "LCViewingApplication";
inline constexpr const char* LCVolumeEditorWidget = "LCVolumeEditorWidget";
inline constexpr const char* LCWellCollectionWidget = "LCWellCollectionWidget";

// ---- Other single names
inline constexpr const char* Frequency = "Frequency";
inline constexpr const char* PhaseVelocity = "PhaseVelocity";
inline constexpr const char* Message = "Message";
inline constexpr const char* Model = "Model";

// ---- Job and process keys also written into job-information records
inline constexpr const char* ClassName = "ClassName";
// The six keys of this group have twins with the same text in JobInfo. A record written through
// one set can be read through the other only while both texts agree, so a change to one has to be
// made in both places.
inline constexpr const char* HostName = "HostName";
inline constexpr const char* Merge_Name = "Merge_Name";
inline constexpr const char* ModelName = "ModelName";
inline constexpr const char* Type = "Type";
inline constexpr const char* VelmoraPath = "VelmoraPath";

// ---- Texts with a second role: `None` is also the "PickEvent" choice of no
// event to snap to, `Segy` also the kind of a SEG-Y file.
inline constexpr const char* PickEvent_None = "None";
// Once stored, this text cannot be told from Hdr::Segy; the second name only shows the reader
// which role is meant. The key a value was stored under has to settle what it says. Changing this
// text alone would make the two names stop matching.
inline constexpr const char* FileType_Segy = "Segy";

// ---- Uphole and water-bottom correction choices (menu texts)
namespace Correction {
// The whole sentence is the value to compare with, parentheses and blanks included, so rewording a
// menu entry also changes what it matches. Two of the five choices turn a correction off, one for
// uphole and one for water bottom. A test for "no correction" has to use the one that belongs to
// its own menu.
inline constexpr const char* RaypathCorrectionComputedUsingRefractorVelocity = "Raypath correction (computed using refractor velocity)";
inline constexpr const char* DoNotApplyUpholeCorrection = "Do not apply uphole correction";
inline constexpr const char* DoNotApplyWaterBottomCorrection = "Do not apply water bottom correction";
inline constexpr const char* UseTravelTimeFromShotOrReceiverToWaterBottom = "Use travel time from shot (or receiver) to water bottom";
inline constexpr const char* UseUpholeTime = "Use uphole time";
}  // namespace Correction

// ---- Mute keys
namespace Mute {
inline constexpr const char* InnerMute = "InnerMute";
inline constexpr const char* OuterMute = "OuterMute";
}  // namespace Mute

// ---- Azimuth and offset weighting keys
namespace Weighting {
inline constexpr const char* AzimuthMinWeight = "AzimuthMinWeight";
// The other keys here come in pairs, one for azimuth and one for offset. This one has no partner,
// and although "Offset" occurs in it, it begins with "Azimuth", so grouping the keys by their
// first word places it on the azimuth side.
inline constexpr const char* AzimuthOffsetCutoff = "AzimuthOffsetCutoff";
inline constexpr const char* AzimuthScalar = "AzimuthScalar";
inline constexpr const char* OffsetMinWeight = "OffsetMinWeight";
inline constexpr const char* OffsetScalar = "OffsetScalar";
}  // namespace Weighting

// ---- Delay-time velocity computation options
namespace DelayTimeVelocity {
inline constexpr const char* ComputeV_Gradient = "ComputeV_Gradient";
// "Sht" is written without an o in both the name and the text. Spelling it out as "Shot" would
// make a different key that no longer finds values stored under this one.
inline constexpr const char* ComputeV_UseShtStation = "ComputeV_UseShtStation";
inline constexpr const char* CrudeVelocities = "CrudeVelocities";
inline constexpr const char* DelayTime_PointVelocities = "DelayTime_PointVelocities";
inline constexpr const char* Function = "Function";
}  // namespace DelayTimeVelocity

// ---- Categories of processing-stream items (groups of the stream editor)
namespace StreamCategory {
// The same text as Hdr::Amplitude, which names a grid layer, just as Database below repeats
// Hdr::Database. Within this namespace the plain name means the category, because the inner
// declaration hides the outer one. Compared as texts the two are equal, so only the place where a
// text is stored tells a category from a layer.
inline constexpr const char* Amplitude = "Amplitude";
inline constexpr const char* Database = "Database";
inline constexpr const char* Deconvolution = "Deconvolution";
inline constexpr const char* Export = "Export";
// The constant's name joins its words and capitalizes each, while the text has blanks and
// capitalizes only the first word. Splitting the name at its capitals would give "Gather Sorting",
// which does not equal "Gather sorting".
inline constexpr const char* GatherSorting = "Gather sorting";
inline constexpr const char* Moveout = "Moveout";
inline constexpr const char* NeuralNetworkProcesses = "Neural network processes";
inline constexpr const char* PatternRecognition = "Pattern recognition";
inline constexpr const char* Picking = "Picking";
inline constexpr const char* SignalProcessing = "Signal processing";
inline constexpr const char* Synthetics = "Synthetics";
inline constexpr const char* TimeShifts = "Time shifts";
inline constexpr const char* TraceSelection = "Trace selection";
}  // namespace StreamCategory

// ---- Named work arrays of a spectrum
namespace Spectrum {
// Prefixes of the arrays that hold the logarithm and the exponential of another.
inline constexpr const char* Log_ = "Log_";
inline constexpr const char* Exp_ = "Exp_";
inline constexpr const char* Real = "Real";
inline constexpr const char* Imag = "Imag";
inline constexpr const char* Magnitude = "Magnitude";
inline constexpr const char* Phase = "Phase";
inline constexpr const char* Power = "Power";
// Equal to std::string(Log_) + Real, so an array stored under the joined name is found through
// this constant as well. Ready-made names exist for Real, Imag and Power only; for Magnitude and
// Phase the prefix has to be joined on, giving for example "Log_Magnitude".
inline constexpr const char* Log_Real = "Log_Real";
inline constexpr const char* Log_Imag = "Log_Imag";
inline constexpr const char* Log_Power = "Log_Power";
inline constexpr const char* Exp_Real = "Exp_Real";
inline constexpr const char* Exp_Imag = "Exp_Imag";
inline constexpr const char* Exp_Power = "Exp_Power";
}  // namespace Spectrum

// ---- Hot-key and picking action labels
namespace Action {
// "Add pick" is also how "Add picks", "Add pick - snap to peak" and further labels begin. An
// action has to be recognized by its whole label, since a begins-with test would treat all of
// these as this one.
inline constexpr const char* AddPick = "Add pick";
inline constexpr const char* AddPickSnapToPeak = "Add pick - snap to peak";
inline constexpr const char* DeletePick = "Delete pick";
inline constexpr const char* SelectLocation = "Select location";
inline constexpr const char* Predicted = "Predicted";
inline constexpr const char* Snap = "Snap";
inline constexpr const char* AddNewLocation = "Add new location";
inline constexpr const char* AddPickSnapToHorizonPeak = "Add pick - snap to horizon peak";
inline constexpr const char* AddPicks = "Add picks";
inline constexpr const char* AddPicksNearestCursorTime = "Add picks nearest cursor time";
inline constexpr const char* AddPicksNearestTime0 = "Add picks nearest time 0";
inline constexpr const char* AddPicksToTheLeft = "Add picks to the left";
inline constexpr const char* AddPicksToTheRight = "Add picks to the right";
inline constexpr const char* AddPicksBothDirections = "Add picks, both directions";
inline constexpr const char* AddSinglePick = "Add single pick";
inline constexpr const char* AddSinglePickNoSnap = "Add single pick - no snap";
inline constexpr const char* AutoPickOptimalVAndEta = "Auto pick optimal V and Eta";
inline constexpr const char* ControlPointAddNoSnap = "Control point add - no snap";
inline constexpr const char* ControlPointAddSnap = "Control point add - snap";
inline constexpr const char* ControlPointKill = "Control point kill";
inline constexpr const char* DXDYDecreaseDX = "DXDY - decrease DX";
inline constexpr const char* DXDYDecreaseDY = "DXDY - decrease DY";
inline constexpr const char* DXDYIncreaseDX = "DXDY - increase DX";
inline constexpr const char* DXDYIncreaseDY = "DXDY - increase DY";
inline constexpr const char* DefinePolygon = "Define polygon";
inline constexpr const char* DeleteLocation = "Delete location";
inline constexpr const char* DeletePicksAtLocation = "Delete picks at location";
inline constexpr const char* FlipPolarity = "Flip polarity";
inline constexpr const char* HorizontalScrollShiftLeft = "Horizontal scroll - shift left";
inline constexpr const char* HorizontalScrollShiftRight = "Horizontal scroll - shift right";
inline constexpr const char* InterpolatePicks = "Interpolate picks";
inline constexpr const char* KillPicks = "Kill picks";
inline constexpr const char* KillPicksLargeRadius = "Kill picks - large radius";
// A separate action from KillPicksToTheLeft, whose label is "Kill picks to the left"; the right
// side has the same two forms. They read alike to a user, but a key bound to one label does not
// match the other.
inline constexpr const char* KillPicksLeft = "Kill picks - left";
inline constexpr const char* KillPicksMediumRadius = "Kill picks - medium radius";
inline constexpr const char* KillPicksRight = "Kill picks - right";
inline constexpr const char* KillPicksSmallRadius = "Kill picks - small radius";
inline constexpr const char* KillPicksToTheLeft = "Kill picks to the left";
inline constexpr const char* KillPicksToTheRight = "Kill picks to the right";
inline constexpr const char* KillPicksBothDirections = "Kill picks, both directions";
inline constexpr const char* KillShotStation = "Kill shot/station";
inline constexpr const char* KillSinglePick = "Kill single pick";
inline constexpr const char* KillTrace = "Kill trace";
inline constexpr const char* LeftMouseAddPickMode = "Left mouse - add pick mode";
inline constexpr const char* LeftMouseInterpolatePickMode = "Left mouse - interpolate pick mode";
inline constexpr const char* LeftMouseKillPickMode = "Left mouse - kill pick mode";
inline constexpr const char* MoveToNextGather = "Move to next gather";
inline constexpr const char* MoveToNextGroup = "Move to next group";
// Differs from the model-free label only inside the parentheses. Cutting a label at "(" to shorten
// it would make the two actions indistinguishable.
inline constexpr const char* MoveToPredictedLocationDelayTime = "Move to predicted location (delay time)";
inline constexpr const char* MoveToPredictedLocationModelFree = "Move to predicted location (model-free)";
inline constexpr const char* MoveToPriorGather = "Move to prior gather";
inline constexpr const char* MoveToPriorGroup = "Move to prior group";
inline constexpr const char* MultilineAddPicksNoSnap = "Multiline, add picks, no snap";
inline constexpr const char* MultilineAddPicksSnapToEvent = "Multiline, add picks, snap to event";
inline constexpr const char* MultipleLineSegmentKillPicks = "Multiple line segment, kill picks";
inline constexpr const char* MultipleLineSegmentKillTraces = "Multiple line segment, kill traces";
inline constexpr const char* OpenDraggerDialog = "Open dragger dialog";
// One label covers both starting a line and extending it, so there is no separate start action to
// look for. The four labels below that begin with "PolyLine - finish" end the line, and the rest
// of each label says what then happens to the picks or traces.
inline constexpr const char* PolyLineAddOrStart = "PolyLine - Add (or start)";
inline constexpr const char* PolyLineFinishAddPicksNoSnap = "PolyLine - finish, add picks, no snap";
inline constexpr const char* PolyLineFinishAddPicksSnapToEvent = "PolyLine - finish, add picks, snap to event";
// The wording is "killing picks", unlike "kill picks" in the single-line and multiple-line labels.
// A search for "kill picks" therefore passes over this action and the one for traces below it.
inline constexpr const char* PolyLineFinishKillingPicks = "PolyLine - finish, killing picks";
inline constexpr const char* PolyLineFinishKillingTraces = "PolyLine - finish, killing traces";
inline constexpr const char* SeedPickLargeRadius = "Seed pick - large radius";
inline constexpr const char* SeedPickMediumRadius = "Seed pick - medium radius";
inline constexpr const char* SeedPickSmallRadius = "Seed pick - small radius";
inline constexpr const char* SelectInlineCrossline = "Select Inline/Crossline";
inline constexpr const char* SelectAnalysisTime = "Select analysis time";
inline constexpr const char* SingleLineAddPicks = "Single line, add picks";
inline constexpr const char* SingleLineKillPicks = "Single line, kill picks";
// Writes "On/Off" with capitals, whereas the toggles for axes, locations and mutes use "on/off".
// Text comparison distinguishes case, so the ending is not interchangeable between these labels.
inline constexpr const char* ToggleDGFOnOff = "Toggle DGF On/Off";
inline constexpr const char* ToggleAxesOnOff = "Toggle axes on/off";
inline constexpr const char* ToggleGatherMouseTracking = "Toggle gather mouse tracking";
inline constexpr const char* ToggleInnerMuteOnOff = "Toggle inner mute on/off";
inline constexpr const char* ToggleInterpolatedFunction = "Toggle interpolated function";
inline constexpr const char* ToggleLocationsOnOff = "Toggle locations on/off";
inline constexpr const char* ToggleMapMoveFunction = "Toggle map move function";
inline constexpr const char* ToggleMouseTracking = "Toggle mouse tracking";
inline constexpr const char* ToggleOuterMuteOnOff = "Toggle outer mute on/off";
inline constexpr const char* TogglePicksVisible = "Toggle picks visible";
inline constexpr const char* ToggleSelectedProcess = "Toggle selected process";
inline constexpr const char* TraceFrequencyAnalysis = "Trace frequency analysis";
inline constexpr const char* UnkillTracesOnThisGather = "Unkill traces on this gather";
}  // namespace Action

// ---- Mouse buttons and mouse actions
namespace Mouse {
inline constexpr const char* LeftClick = "Left click";
inline constexpr const char* LeftClickShift = "Left click/shift";
inline constexpr const char* MiddleClick = "Middle click";
inline constexpr const char* MiddleClickShift = "Middle click/shift";
inline constexpr const char* RightClick = "Right click";
inline constexpr const char* RightClickShift = "Right click/shift";
// The click labels above are phrases with blanks, the four names from here on are single words,
// and "Left click" is not equal to "LeftButton". Qt has an enumerator Qt::LeftButton with the same
// name; this constant is a text and cannot be compared with a Qt::MouseButton value.
inline constexpr const char* LeftButton = "LeftButton";
inline constexpr const char* MiddleButton = "MiddleButton";
inline constexpr const char* RightButton = "RightButton";
inline constexpr const char* MouseMoved = "MouseMoved";
}  // namespace Mouse

// ---- Message keys and event names ("Event_Type" names the event of a message)
namespace Event {
// Carries the same "Event_" beginning as the event names it introduces, but it is the key and they
// are its values. Code that collects events by this prefix has to leave the key out.
inline constexpr const char* Event_Type = "Event_Type";
inline constexpr const char* Event_JobUpdate = "Event_JobUpdate";
inline constexpr const char* Event_DelayTimeUpdate = "Event_DelayTimeUpdate";
inline constexpr const char* Event_ProjectGeomDB = "Event_ProjectGeomDB";
}  // namespace Event

// ---- Well-log and uphole keys
namespace Well {
inline constexpr const char* Wells = "Wells";
inline constexpr const char* WellName = "WellName";
inline constexpr const char* WellNumber = "WellNumber";
inline constexpr const char* UWI = "UWI";
inline constexpr const char* API = "API";
// C++ distinguishes case, so Operator is an ordinary name, while lower-case `operator` is a
// keyword and could not be used for a constant.
inline constexpr const char* Operator = "Operator";
inline constexpr const char* LasFiles = "LasFiles";
inline constexpr const char* Curves = "Curves";
inline constexpr const char* Key = "Key";
inline constexpr const char* Value = "Value";
inline constexpr const char* ElevationGround = "ElevationGround";
inline constexpr const char* ElevationKB = "ElevationKB";
inline constexpr const char* Depth_Start = "Depth_Start";
inline constexpr const char* Depth_Step = "Depth_Step";
inline constexpr const char* Depth_Stop = "Depth_Stop";
inline constexpr const char* UpholeType = "UpholeType";
// The complete text, key name included, is the value. Comparing with "DepthTime" alone fails, as
// the first 11 characters, "UpholeType_", would have to be removed first.
inline constexpr const char* UpholeType_DepthTime = "UpholeType_DepthTime";
inline constexpr const char* UpholeType_DepthVint = "UpholeType_DepthVint";
inline constexpr const char* CompMethod1 = "CompMethod1";
inline constexpr const char* CompMethod1_Depth = "CompMethod1_Depth";
inline constexpr const char* CompMethod1_Num = "CompMethod1_Num";
inline constexpr const char* CompMethod1_Range = "CompMethod1_Range";
inline constexpr const char* CompMethod1_Time = "CompMethod1_Time";
inline constexpr const char* CompMethod1_Vel = "CompMethod1_Vel";
}  // namespace Well

// ---- Interpolation index and weight fields
namespace Interpolation {
inline constexpr const char* LowerIndexX = "LowerIndexX";
inline constexpr const char* LowerIndexY = "LowerIndexY";
inline constexpr const char* LowerIndexZ = "LowerIndexZ";
// In linear interpolation the upper index is the lower one plus 1, so both have to lie within the
// grid. ModelGrid::locate_cell applies this rule by refusing ix0 + 1 >= m_nodeCountX. With 10
// nodes, a point at 8.5 uses nodes 8 and 9, while a point exactly on the last node, 9.0, is
// refused because node 10 does not exist.
inline constexpr const char* UpperIndexX = "UpperIndexX";
inline constexpr const char* UpperIndexY = "UpperIndexY";
inline constexpr const char* UpperIndexZ = "UpperIndexZ";
// A linear weight belongs to the node it multiplies, so it grows as the point comes closer to that
// node. ModelGridLocation has such a pair in one_minus_dx and dx: a point at fx = 3.25 has base
// node 3 with weight 0.75 and next node 4 with weight 0.25. The two add up to 1, and exchanging
// them would mirror the result within the cell.
inline constexpr const char* LowerWeightX = "LowerWeightX";
inline constexpr const char* LowerWeightY = "LowerWeightY";
inline constexpr const char* LowerWeightZ = "LowerWeightZ";
inline constexpr const char* UpperWeightX = "UpperWeightX";
inline constexpr const char* UpperWeightY = "UpperWeightY";
inline constexpr const char* UpperWeightZ = "UpperWeightZ";
// World coordinates are map positions, not node counts. ModelGrid::nodeX and nodeY convert between
// them: with the default origin 0, spacing 100 and angle 0, the fractional node (1, 0.5) lies at
// world (100, 50). Using a world value as an index would land far outside the arrays.
inline constexpr const char* WorldX = "WorldX";
inline constexpr const char* WorldY = "WorldY";
}  // namespace Interpolation

// ---- Waveform and waveform-inversion keys
namespace Waveform {
inline constexpr const char* ApproximateTime = "ApproximateTime";
inline constexpr const char* FWI_CorrShift = "FWI_CorrShift";
// Separate from Hdr::MaxCorr, whose text has no prefix; a lookup of "MaxCorr" does not return
// values stored under this key.
inline constexpr const char* FWI_MaxCorr = "FWI_MaxCorr";
inline constexpr const char* FWI_WindowNoise = "FWI_WindowNoise";
inline constexpr const char* Waveform_p_plus = "Waveform_p_plus";
// The four Waveform_ names are not a full set of combinations: p occurs with plus and zero, q with
// minus and plus. A loop pairing both letters with all three endings would also form names such as
// "Waveform_p_minus", for which no constant stands.
inline constexpr const char* Waveform_p_zero = "Waveform_p_zero";
inline constexpr const char* Waveform_q_minus = "Waveform_q_minus";
inline constexpr const char* Waveform_q_plus = "Waveform_q_plus";
}  // namespace Waveform

// ---- Window and menu titles
namespace Title {
inline constexpr const char* AANSTomographyModels = "AANS tomography models";
inline constexpr const char* DelayTimeSolutions = "Delay time solutions";
inline constexpr const char* DeleteThisMerge = "Delete this merge";
inline constexpr const char* Displays = "Displays";
inline constexpr const char* MergeManagerWindow = "Merge manager window";
inline constexpr const char* MoveoutTrendAzimuthalVariation = "Moveout trend - azimuthal variation";
inline constexpr const char* MoveoutTrendStandard = "Moveout trend - standard";
inline constexpr const char* OffsetPlanePickerDXDY = "Offset plane picker (DX/DY)";
inline constexpr const char* Picker = "Picker";
inline constexpr const char* SQLiteDatabaseEditor = "SQLite database editor ";
inline constexpr const char* VNSTomographyModels = "VNS tomography models";
// Same constant name as Hdr::VerticalProfile but a different text: "Vertical profile" with a blank
// here, "VerticalProfile" there. The qualifier alone decides which is used, and inside Title the
// plain name means this one. Exchanging them compiles, so a lookup with the title simply finds
// nothing under the key.
inline constexpr const char* VerticalProfile = "Vertical profile";
}  // namespace Title

// ---- Editing, clipping and analysis labels and work-array names
namespace Edit {
inline constexpr const char* ClipFixedRange = "Clip - fixed range";
inline constexpr const char* ClipPercentVariationFromMean = "Clip - percent variation from mean";
// A hole cut inside a polygon has kept values all around it and can be interpolated. Cutting
// outside leaves kept values on the inner side only, which is why the next label says
// "extrapolate". The two labels therefore differ in two words, not just in "inside" and "outside".
inline constexpr const char* CutInsidePolygonInterpolate = "Cut inside polygon, interpolate";
inline constexpr const char* CutOutsidePolygonExtrapolate = "Cut outside polygon, extrapolate";
inline constexpr const char* SetToAConstantValue = "Set to a constant value";
inline constexpr const char* Smooth = "Smooth";
inline constexpr const char* Filter = "Filter";
inline constexpr const char* FunctionLinear = "FunctionLinear";
inline constexpr const char* FunctionType = "FunctionType";
inline constexpr const char* VariableVelocityScans = "Variable velocity scans";
inline constexpr const char* VelocitySemblance = "Velocity semblance";
inline constexpr const char* EtaSemblance = "Eta semblance";
inline constexpr const char* CorrSumSignal = "CorrSumSignal";
inline constexpr const char* CorrSumWeight = "CorrSumWeight";
inline constexpr const char* CrossCorr = "CrossCorr";
inline constexpr const char* Err1 = "Err1";
inline constexpr const char* MinError = "MinError";
inline constexpr const char* SlopeAtMinError = "SlopeAtMinError";
// Not the ray-path array: that one is Hdr::RayPath_PathLength with the text "RayPath_PathLength".
// A work array stored under this shorter name is a separate entry.
inline constexpr const char* PathLength = "PathLength";
inline constexpr const char* InputArray = "InputArray";
inline constexpr const char* WorkArray = "WorkArray";
inline constexpr const char* Output = "Output";
inline constexpr const char* Gather = "Gather";
inline constexpr const char* PicksModified = "PicksModified";
}  // namespace Edit

// ---- Neural-network kinds
namespace Network {
// One capital and no hyphen. The common written form "U-Net" would not compare equal to this text.
inline constexpr const char* Unet = "Unet";
inline constexpr const char* Atrous123 = "Atrous123";
inline constexpr const char* QuadAtrous = "QuadAtrous";
inline constexpr const char* Autoencoder = "Autoencoder";
inline constexpr const char* Segmentation = "Segmentation";
}  // namespace Network

}  // namespace Hdr

// ---- Keys and states of a job's information record and its messages
namespace JobInfo {
// JobInfo is a sibling of Hdr, not part of it, so the key is Tarnwick::JobInfo::JobName, and
// Hdr::JobInfo does not compile. Code that uses both sets should keep the qualifiers, because some
// names, such as ModelName, occur in each.
inline constexpr const char* JobName = "JobName";
inline constexpr const char* StartDate = "StartDate";
inline constexpr const char* EndDate = "EndDate";
inline constexpr const char* ElapsedTime = "ElapsedTime";
inline constexpr const char* Status = "Status";
inline constexpr const char* Running = "Running";
inline constexpr const char* Finished = "Finished";
// Finished, Success and Failed are three separate texts. Code waiting for a job to end should not
// test for one of them and assume that it covers the others.
inline constexpr const char* Success = "Success";
inline constexpr const char* Failed = "Failed";
inline constexpr const char* Result = "Result";
inline constexpr const char* Percent = "Percent";
inline constexpr const char* Current = "Current";
// A different key from Hdr::ProcessID: "PID" and "ProcessID" do not find each other's values.
inline constexpr const char* PID = "PID";
inline constexpr const char* Type = "Type";
// The "Type" of this program's own batch jobs.
inline constexpr const char* Local = "Local";
inline constexpr const char* MPITestSuccess = "MPITestSuccess";
// Ends in "Fail", while the general state above is "Failed". Joining "MPITest" with that state
// gives "MPITestFailed", which is not this text, although the same construction does work for
// Success.
inline constexpr const char* MPITestFail = "MPITestFail";
inline constexpr const char* Merge_Name = "Merge_Name";
inline constexpr const char* VelmoraPath = "VelmoraPath";
// This text is also how Hdr::ModelName_SWI, ModelName_VNS, ModelName_AANS and ModelName_DelayTime
// begin. Reading the key by its full name is unambiguous, but filtering keys by this beginning
// would pick those up too.
inline constexpr const char* ModelName = "ModelName";
inline constexpr const char* ClassName = "ClassName";
inline constexpr const char* HostName = "HostName";
// Written with a capital T. Qt turns a bool into "true" in lower case, so a value converted that
// way does not equal this text unless the comparison ignores case.
inline constexpr const char* True = "True";
}  // namespace JobInfo

}  // namespace Tarnwick
