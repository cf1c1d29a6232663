/*
 * Tells the output format from a path, checks whether this build can write a result there, and
 * writes lines, triangles, grid nodes and polygons through GDAL where it is compiled in. An export
 * reads the coordinate system, readies a Dataset, adds features or cells, and ends with Close. New
 * files grow in a staging directory and take the user's place through Publish, while a GeoPackage
 * that is to be kept gets its layer inside a transaction. On a failure the Dataset's destructor
 * undoes what is still open. Without GDAL the exports just run CheckExport.
 */
#include "host/files/gis_export.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "host/base/host_text.h"
#include "host/files/host_files.h"
#include "host/files/safe_write.h"

#ifdef SCARPIX_HAVE_GDAL
#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>
#include <ogrsf_frmts.h>
#endif

namespace scarpix::host {

#ifdef SCARPIX_HAVE_GDAL
// The static's initialiser runs once per process, even with several threads, so each entry point
// can call this first at no cost. GDAL finds no driver before GDALAllRegister has run.
void StartGdal() {
    static const bool started = [] {
        GDALAllRegister();
        // Messages come back through CPLGetLastErrorMsg, in the host's words.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // No network: no remote file is read (only a name no URL is may be),
        // and PROJ fetches no grids.
        CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_FILENAME", "/scarpix-host/no-network");
        OSRSetPROJEnableNetwork(FALSE);
        return true;
    }();
    (void)started;
}

// The first line of GDAL's last error, cut to 200 bytes: a line of 250 keeps 197 and gets three
// dots. Without a line break find_first_of gives npos and substr keeps the whole text. It is empty
// when no error is recorded, which callers test before adding brackets.
std::string GdalMessage() {
    constexpr std::size_t Longest = 200;
    std::string detail = CPLGetLastErrorMsg();
    detail = detail.substr(0, detail.find_first_of("\r\n"));
    if (detail.size() > Longest) detail = detail.substr(0, Longest - 3) + "...";
    return detail;
}
#endif

namespace {

namespace fs = std::filesystem;

bool IsRaster(OutputFormat format) { return format == OutputFormat::GeoTiff || format == OutputFormat::AsciiGrid; }

// The formats the host writes itself; the others need GDAL.
bool OwnWriter(OutputFormat format) {
    return format == OutputFormat::Exchange || format == OutputFormat::Dxf || format == OutputFormat::Csv ||
           format == OutputFormat::LandXml;
}

#ifdef SCARPIX_HAVE_GDAL

// The names under which GDAL registers its drivers, used for writing and for reading a file back.
// Any other format gives an empty name, for which the driver lookup finds nothing and the caller
// reports the missing driver.
const char* DriverName(OutputFormat format) {
    switch (format) {
        case OutputFormat::GeoPackage:
            return "GPKG";
        case OutputFormat::GeoJson:
            return "GeoJSON";
        case OutputFormat::Shapefile:
            return "ESRI Shapefile";
        case OutputFormat::Dxf:
            return "DXF";
        case OutputFormat::GeoTiff:
            return "GTiff";
        case OutputFormat::AsciiGrid:
            return "AAIGrid";
        default:
            break;
    }
    return "";
}

// Takes GDAL's message at once, before the unwinding runs ROLLBACK and GDALClose in Dataset's
// destructor, which could put another message in its place.
[[noreturn]] void GdalFailed(const fs::path& file, const std::string& what) {
    const std::string detail = GdalMessage();
    Fail("cannot write " + file.string() + ": " + what + (detail.empty() ? std::string() : " (" + detail + ")"));
}

// A coordinate system from the user's text; none for an empty text.
struct Crs {
    OGRSpatialReference reference;
    bool given = false;
};

void ReadCrs(Crs& crs, const std::string& text) {
    if (text.empty()) return;
    // Coordinates are handed over as x then y, easting or longitude first. Without this strategy
    // GDAL would follow the authority's axis order, which for many systems puts northing or
    // latitude first.
    crs.reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs.reference.SetFromUserInput(text.c_str()) != OGRERR_NONE) {
        Fail("--crs \"" + text +
             "\" is not a coordinate system GDAL knows (try EPSG:25832, a WKT or a PROJ string)");
    }
    crs.given = true;
}

// A name beside `file`: its stem with the extension, in the case of the
// file's own extension (GDAL writes a Shapefile's members so).
std::string Sibling(const fs::path& file, std::string extension) {
    const std::string own = file.extension().string();
    // ROADS.SHP with ".shx" gives ROADS.SHX and roads.shp gives roads.shx; a mixed ".Shp" is not
    // all upper case and gets the lower-case form.
    if (!own.empty() && own == Upper(own)) extension = Upper(extension);
    return file.stem().string() + extension;
}

// Every name of the set a file of the format is: the file itself first,
// the members GDAL writes beside it, and the side files GDAL keeps for it
// (indexes, overviews, masks, metadata), which go with the old file.
std::vector<std::string> SetNames(OutputFormat format, const fs::path& target) {
    const std::string name = target.filename().string();
    // For roads.shp the list runs roads.shp, roads.shx, roads.dbf and so on to roads.shp.aux.xml.
    // Siblings replace the extension, the other side files append to the full name.
    std::vector<std::string> names{name};
    const auto siblings = [&](std::initializer_list<const char*> extensions) {
        for (const char* extension : extensions) names.push_back(Sibling(target, extension));
    };
    switch (format) {
        case OutputFormat::Shapefile:
            siblings({".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"});
            names.push_back(name + ".aux.xml");
            break;
        case OutputFormat::GeoTiff:
            names.insert(names.end(), {name + ".aux.xml", name + ".ovr", name + ".msk"});
            // The world file's two spellings: for dem.tif these are dem.tfw and dem.tifw. The
            // temporary string lives until the call ends, and Sibling has copied it by then.
            siblings({".tfw", (target.extension().string() + "w").c_str()});
            break;
        case OutputFormat::AsciiGrid:
            siblings({".prj"});
            names.insert(names.end(), {name + ".aux.xml", name + ".ovr", name + ".msk"});
            break;
        case OutputFormat::GeoPackage:
            names.insert(names.end(), {name + "-wal", name + "-shm", name + "-journal"});
            break;
        default:
            break;
    }
    return names;
}

// A dataset being written: a new file (a Shapefile's set of files) in a
// directory of the run's own beside the user's, put in its place when
// complete, or an existing GeoPackage changed inside one transaction. Left
// unfinished, it leaves the user's files as they were. A new GeoPackage's
// features go in inside one transaction too: without one, SQLite commits
// (and syncs) each feature on its own.
struct Dataset {
    // Owned: closed by Close on success, by the destructor otherwise. Null means there is nothing
    // left to close.
    GDALDataset* data = nullptr;
    fs::path target;   // the user's file (a link's target)
    fs::path written;  // where GDAL writes
    OutputFormat format = OutputFormat::Exchange;
    bool inPlace = false;
    bool transaction = false;  // one is open, to be committed when complete
    std::unique_ptr<Staging> staging;
    // Stays open through Publish and is let go by the destructor, so the lock covers the moment
    // the file is replaced.
    GDALDataset* held = nullptr;  // the GeoPackage replaced whole, under its exclusive lock until then
    Dataset() = default;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;
    // Runs on success and on failure alike. After a good Close `data` is null and just the lock
    // remains to be released; after an error the open transaction is rolled back before the
    // dataset is closed, so that closing does not keep a half-written layer.
    ~Dataset() {
        if (held != nullptr) {
            held->ReleaseResultSet(held->ExecuteSQL("ROLLBACK", nullptr, nullptr));
            GDALClose(held);
        }
        if (data == nullptr) return;
        if (transaction) data->RollbackTransaction();
        GDALClose(data);
    }
};

// An existing GeoPackage opened and under an exclusive SQLite lock; none
// when no such file is there. A HostError when another program holds it.
GDALDataset* LockGeoPackage(const fs::path& file) {
    // A path that is no regular file, or cannot be looked up, counts as nothing to lock; the error
    // code keeps the lookup from throwing.
    std::error_code ignored;
    if (FormatOfPath(file) != OutputFormat::GeoPackage || !fs::is_regular_file(file, ignored)) return nullptr;
    StartGdal();
    const char* const drivers[] = {"GPKG", nullptr};
    CPLErrorReset();
    // A lock another holds is reported at once, not waited for.
    CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", "busy_timeout=100");
    GDALDataset* data = GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers);
    // Cleared as soon as the file is open, so the short timeout does not reach datasets opened
    // later on this thread.
    CPLSetThreadLocalConfigOption("OGR_SQLITE_PRAGMA", nullptr);
    // GDAL passes SQLite's reason on as text, so a foreign lock is told from other errors by the
    // words "locked" and "busy".
    const auto locked = [&] {
        const std::string detail = CPLGetLastErrorMsg();
        return detail.find("locked") != std::string::npos || detail.find("busy") != std::string::npos;
    };
    const auto refuse = [&] {
        Fail(file.string() +
             ": another program holds this GeoPackage (it is locked), and --overwrite-file "
             "would replace it under that program; close it there and run again");
    };
    if (data == nullptr) {
        if (locked()) refuse();
        return nullptr;  // no GeoPackage inside: replaced as any other file
    }
    // BEGIN EXCLUSIVE returns no result set whether it works or not, so success is read from the
    // error state, which has to be clean beforehand.
    CPLErrorReset();
    data->ReleaseResultSet(data->ExecuteSQL("BEGIN EXCLUSIVE", nullptr, nullptr));
    if (CPLGetLastErrorType() >= CE_Failure) {
        // Read before GDALClose, which may change the last message.
        const bool byAnother = locked();
        GDALClose(data);
        if (byAnother) refuse();
        return nullptr;
    }
    // The caller owns the dataset and must end the transaction with ROLLBACK and close it, as
    // CheckNotLocked and Dataset's destructor do.
    return data;
}

// The user's file, and a directory of the run's own for GDAL to write it in.
void Stage(Dataset& dataset, const fs::path& file, OutputFormat format) {
    dataset.target = WriteTarget(file);
    dataset.format = format;
    dataset.staging = std::make_unique<Staging>(dataset.target);
    // The staged file has the target's own file name, so the members GDAL derives from it match
    // the names SetNames lists for the target.
    dataset.written = *dataset.staging / dataset.target.filename().string();
}

// An existing GeoPackage keeps its other layers: the job's layer goes in
// inside a transaction, unless the whole file is to be replaced.
void OpenInPlace(Dataset& dataset, const fs::path& file) {
    // GDAL works on the user's file itself here, so the transaction is what protects it: until
    // Close commits, the destructor's rollback takes back the dropped layer and the features
    // added.
    const char* const drivers[] = {"GPKG", nullptr};
    dataset.inPlace = true;
    dataset.written = dataset.target;
    dataset.data = GDALDataset::Open(dataset.target.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers);
    if (dataset.data == nullptr) GdalFailed(file, "GDAL cannot open it as a GeoPackage");
    if (dataset.data->StartTransaction() != OGRERR_NONE) GdalFailed(file, "GDAL cannot start a transaction in it");
    dataset.transaction = true;
}

// Readies the dataset for a new vector file (width, height and bands 0, type GDT_Unknown) or a new
// raster. The driver and the right to write are checked before anything is created.
void Open(Dataset& dataset, const fs::path& file, OutputFormat format, bool overwriteFile, int width, int height,
          int bands, GDALDataType type) {
    StartGdal();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(format));
    if (driver == nullptr) GdalFailed(file, std::string("this GDAL has no ") + FormatName(format) + " driver");
    RequireWritable(file);
    dataset.target = WriteTarget(file);
    dataset.format = format;
    std::error_code ignored;
    // Three cases for a GeoPackage: an existing one without `overwriteFile` is changed in place;
    // with it, the old file is locked and then replaced whole; one that does not exist is staged
    // as any new file.
    if (format == OutputFormat::GeoPackage && !overwriteFile && fs::exists(dataset.target, ignored)) {
        RecoverSet(dataset.target);
        return OpenInPlace(dataset, file);
    }
    // Null when there is no old GeoPackage to lock, and then nothing is held. Another program's
    // lock ends the run here, before anything is staged.
    if (format == OutputFormat::GeoPackage && overwriteFile) dataset.held = LockGeoPackage(dataset.target);
    Stage(dataset, file, format);
    char** options = nullptr;
    // With RFC7946 on, GDAL would turn the coordinates into longitude and latitude; off, they stay
    // in the system they were given in.
    if (format == OutputFormat::GeoJson) options = CSLSetNameValue(options, "RFC7946", "NO");
    dataset.data = driver->Create(dataset.written.c_str(), width, height, bands, type, options);
    CSLDestroy(options);
    if (dataset.data == nullptr) GdalFailed(file, "GDAL cannot create it");
    // The features of a new vector file in one transaction where the driver
    // has them (GeoPackage; GeoJSON and Shapefile write straight through).
    // The file is the staging directory's until complete, so a stop still
    // leaves the user's file as it was.
    if (bands == 0) dataset.transaction = dataset.data->StartTransaction() == OGRERR_NONE;
}

// Makes a one-band raster without a file behind it. The caller owns it, and it also starts GDAL
// for the OpenCopy that follows.
GDALDataset* CreateInMemory(int width, int height) {
    StartGdal();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDataset* dataset = driver == nullptr ? nullptr : driver->Create("", width, height, 1, GDT_Float32, nullptr);
    if (dataset == nullptr) Fail("GDAL cannot hold the grid in memory");
    return dataset;
}

// A driver that only copies a finished dataset writes beside the file too.
void OpenCopy(Dataset& dataset, const fs::path& file, OutputFormat format, GDALDataset* source) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(format));
    if (driver == nullptr) GdalFailed(file, std::string("this GDAL has no ") + FormatName(format) + " driver");
    RequireWritable(file);
    Stage(dataset, file, format);
    // CreateCopy takes the source as it is now, so cells, transform and coordinate system must be
    // set on it beforehand. FALSE lets the driver accept what its format cannot hold exactly.
    dataset.data = driver->CreateCopy(dataset.written.c_str(), source, FALSE, nullptr, nullptr, nullptr);
    if (dataset.data == nullptr) GdalFailed(file, "GDAL cannot create it");
}

// A layer of the job's name already in a GeoPackage is the job's own.
void DropLayer(Dataset& dataset, const fs::path& file, const std::string& name) {
    // A new file has no layers yet. In an existing one the match is by exact name, and the loop
    // ends after the deletion because the indexes after it shift.
    if (!dataset.inPlace) return;
    for (int i = 0; i < dataset.data->GetLayerCount(); ++i) {
        if (name != dataset.data->GetLayer(i)->GetName()) continue;
        if (dataset.data->DeleteLayer(i) != OGRERR_NONE) GdalFailed(file, "GDAL cannot replace the layer " + name);
        return;
    }
}

OGRLayer* CreateLayer(Dataset& dataset, const fs::path& file, OutputFormat format, const ExportOptions& options,
                      const Crs& crs, OGRwkbGeometryType type, const char* field) {
    DropLayer(dataset, file, options.layer);
    // DXF has one fixed set of fields and no coordinate system.
    const bool dxf = format == OutputFormat::Dxf;
    // A copy, because `crs` is const and CreateLayer is given a plain pointer.
    OGRSpatialReference reference(crs.reference);
    char** layerOptions = nullptr;
    if (format == OutputFormat::GeoJson) {
        layerOptions =
            CSLSetNameValue(layerOptions, "COORDINATE_PRECISION", std::to_string(options.precision).c_str());
    }
    OGRLayer* layer = dataset.data->CreateLayer(options.layer.c_str(), crs.given && !dxf ? &reference : nullptr,
                                                type, layerOptions);
    CSLDestroy(layerOptions);
    if (layer == nullptr) GdalFailed(file, "GDAL cannot make the layer");
    if (field != nullptr && !dxf) {
        OGRFieldDefn definition(field, OFTReal);
        if (layer->CreateField(&definition) != OGRERR_NONE) GdalFailed(file, std::string("no field ") + field);
    }
    return layer;
}

// Adds one geometry as a feature. SetGeometry stores a clone, so the caller keeps its geometry and
// may reuse or destroy it. Without `withField` the field name and the value are ignored, which is
// why triangles pass "" and 0.
void AddFeature(OGRLayer* layer, const fs::path& file, OGRGeometry& geometry, const char* field, double value,
                bool withField) {
    OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
    if (withField) feature->SetField(field, value);
    feature->SetGeometry(&geometry);
    const OGRErr error = layer->CreateFeature(feature);
    // Destroyed before the error is looked at, so the feature does not leak when GdalFailed
    // throws.
    OGRFeature::DestroyFeature(feature);
    if (error != OGRERR_NONE) GdalFailed(file, "GDAL cannot add a feature");
}

// Some drivers (GeoJSON) let a failed write pass unseen: the file written
// must hold every feature before it replaces the user's.
bool HoldsEveryFeature(const fs::path& written, OutputFormat format, GIntBig features) {
    if (format != OutputFormat::GeoJson && format != OutputFormat::Shapefile) return true;
    const char* const drivers[] = {DriverName(format), nullptr};
    // Opened again from disk with the same driver; TRUE makes GDAL count the features even where
    // that means reading the whole file.
    const GDALDatasetUniquePtr check(GDALDataset::Open(written.c_str(), GDAL_OF_VECTOR, drivers));
    return check && check->GetLayerCount() == 1 && check->GetLayer(0)->GetFeatureCount(TRUE) == features;
}

// `features`: how many the vector layer got; -1 for a raster.
void Close(Dataset& dataset, const fs::path& file, GIntBig features) {
    // Finishes in a fixed order: commit, close, look for errors, read back, publish. GDAL writes
    // much of its buffered data on closing, so failures may show up first there, and the reset
    // makes sure that an error found afterwards stems from these steps.
    CPLErrorReset();
    if (dataset.transaction) {
        // Cleared before the commit, so that a failed commit is not followed by a rollback in the
        // destructor, which then just closes the dataset.
        dataset.transaction = false;
        if (dataset.data->CommitTransaction() != OGRERR_NONE) GdalFailed(file, "GDAL cannot finish it");
    }
    GDALClose(dataset.data);
    // Nulled before the checks below can throw, or the destructor would close it a second time.
    dataset.data = nullptr;
    if (CPLGetLastErrorType() >= CE_Failure) GdalFailed(file, "GDAL cannot finish it");
    // A GeoPackage changed in place is not read back, as its commit has already decided the
    // outcome and nothing is left to publish.
    if (!dataset.inPlace && features >= 0 && !HoldsEveryFeature(dataset.written, dataset.format, features)) {
        GdalFailed(file, "what GDAL wrote does not read back with the job's " + std::to_string(features) +
                             " features, so the file was left as it was; run the job again");
    }
    if (!dataset.inPlace) {
        // An ASCII grid's statistics GDAL keeps beside it are of no use.
        std::error_code ignored;
        if (dataset.format == OutputFormat::AsciiGrid) fs::remove(dataset.written.string() + ".aux.xml", ignored);
        if (!Publish(*dataset.staging, dataset.target, SetNames(dataset.format, dataset.target)))
            Fail(file.string() + ": cannot be written");
    }
}

#endif

}  // namespace

// Goes by the extension alone, in any case, and does not open the file. A name such as ".gpkg" has
// no extension for std::filesystem and so means the exchange form.
OutputFormat FormatOfPath(const fs::path& file) {
    const std::string extension = Lower(file.extension().string());
    if (extension == ".gpkg") return OutputFormat::GeoPackage;
    if (extension == ".geojson" || extension == ".json") return OutputFormat::GeoJson;
    if (extension == ".shp") return OutputFormat::Shapefile;
    if (extension == ".dxf") return OutputFormat::Dxf;
    if (extension == ".tif" || extension == ".tiff") return OutputFormat::GeoTiff;
    if (extension == ".asc") return OutputFormat::AsciiGrid;
    if (extension == ".csv") return OutputFormat::Csv;
    if (extension == ".xml") return OutputFormat::LandXml;
    if (extension.empty() || extension == ".xyz" || extension == ".3df" || extension == ".txt" || file == "-")
        return OutputFormat::Exchange;
    return OutputFormat::Unknown;
}

// The list for error messages, by what the result is: rasters and CSV are offered for nodes,
// LandXML for triangles, and lines get the common formats. It has to agree with FormatOfPath and
// with the refusals in CheckExport.
std::string KnownExtensions(ResultShape shape) {
    std::string known = ".gpkg, .geojson, .json, .shp, .dxf";
    if (shape == ResultShape::Triangles) known += ", .xml (LandXML)";
    if (shape == ResultShape::Nodes) known += ", .tif, .tiff, .asc, .csv";
    return known + "; .xyz, .3df, .txt, a name without an extension or \"-\" for the exchange form";
}

const char* FormatName(OutputFormat format) {
    switch (format) {
        case OutputFormat::GeoPackage:
            return "GeoPackage";
        case OutputFormat::GeoJson:
            return "GeoJSON";
        case OutputFormat::Shapefile:
            return "Shapefile";
        case OutputFormat::Dxf:
            return "DXF";
        case OutputFormat::GeoTiff:
            return "GeoTIFF";
        case OutputFormat::AsciiGrid:
            return "ESRI ASCII grid";
        case OutputFormat::Csv:
            return "CSV";
        case OutputFormat::LandXml:
            return "LandXML";
        case OutputFormat::Exchange:
        case OutputFormat::Unknown:
            break;
    }
    return "the exchange form";
}

bool GisExportsBuilt() {
#ifdef SCARPIX_HAVE_GDAL
    return true;
#else
    return false;
#endif
}

std::string GisLibraryDescription() {
#ifdef SCARPIX_HAVE_GDAL
    return std::string("GDAL ") + GDALVersionInfo("RELEASE_NAME");
#else
    return "no GDAL: this scarpix-host was built without it and writes only the exchange form; install GDAL "
           "(Debian: libgdal-dev) and build again for GeoPackage, GeoJSON, Shapefile, GeoTIFF and ESRI ASCII grids";
#endif
}

// Meant to run before the work, so that a bad path, shape or coordinate system is reported early.
// It returns quietly when the export can go ahead and fails with the reason otherwise; the file
// itself is not touched.
void CheckExport(const fs::path& file, ResultShape shape, const std::string& crs) {
    const OutputFormat format = FormatOfPath(file);
    const std::string extension = Lower(file.extension().string());
    // Comes before the general test because FormatOfPath knows no KML and would give the less
    // helpful message.
    if (extension == ".kml") {
        Fail(file.string() + ": KML holds geographic coordinates (longitude, latitude) only; give one of " +
             KnownExtensions(shape));
    }
    if (format == OutputFormat::Unknown) {
        Fail(file.string() + ": \"" + file.extension().string() +
             "\" is no format scarpix-host writes; give one of " + KnownExtensions(shape));
    }
    if (format == OutputFormat::Csv && shape != ResultShape::Nodes) {
        Fail("CSV holds points; " + file.string() + " is to hold " +
             (shape == ResultShape::Lines ? "lines" : "triangles") + ": give one of " + KnownExtensions(shape));
    }
    if (format == OutputFormat::LandXml && shape != ResultShape::Triangles) {
        Fail("LandXML holds a TIN; " + file.string() + " is to hold " +
             (shape == ResultShape::Lines ? "lines" : "grid nodes") + ": give one of " + KnownExtensions(shape));
    }
#ifndef SCARPIX_HAVE_EXPAT
    if (format == OutputFormat::LandXml) {
        Fail("cannot write " + file.string() +
             " (LandXML): this scarpix-host was built without expat (Debian: libexpat1-dev)");
    }
#endif
    // Formats the host writes itself need neither GDAL nor a coordinate system, so `crs` is not
    // looked at for them.
    if (OwnWriter(format)) return;
    if (!GisExportsBuilt()) {
        Fail("cannot write " + file.string() + " (" + FormatName(format) + "): " + GisLibraryDescription());
    }
    if (IsRaster(format) && shape != ResultShape::Nodes) {
        Fail(std::string(FormatName(format)) + " holds a grid; " + file.string() +
             " is to hold lines or triangles: give one of " + KnownExtensions(shape));
    }
#ifdef SCARPIX_HAVE_GDAL
    StartGdal();
    // Thrown away again: reading the text is done just for the failure it may raise.
    Crs checked;
    ReadCrs(checked, crs);
#else
    (void)crs;
#endif
}

// Takes the exclusive lock and gives it back at once, so a GeoPackage in use elsewhere is reported
// early. Open takes the lock anew when it comes to replacing the file.
void CheckNotLocked(const fs::path& file) {
#ifdef SCARPIX_HAVE_GDAL
    if (GDALDataset* data = LockGeoPackage(WriteTarget(file))) {
        data->ReleaseResultSet(data->ExecuteSQL("ROLLBACK", nullptr, nullptr));
        GDALClose(data);
    }
#else
    (void)file;
#endif
}

#ifdef SCARPIX_HAVE_GDAL

void ExportLines(const fs::path& file, const std::vector<std::vector<Corner<double>>>& lines,
                 const std::vector<bool>& index, const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    // Read before Open, so a bad coordinate system ends the export before anything is staged or
    // any layer dropped.
    ReadCrs(crs, options.crs);
    Dataset dataset;
    Open(dataset, file, format, options.overwriteFile, 0, 0, 0, GDT_Unknown);
    OGRLayer* layer = CreateLayer(dataset, file, format, options, crs, wkbLineString25D, "elevation");
    const bool withIndex = format != OutputFormat::Dxf && !index.empty();
    if (withIndex) {
        OGRFieldDefn definition("index", OFTInteger);
        definition.SetSubType(OFSTBoolean);
        if (layer->CreateField(&definition) != OGRERR_NONE) GdalFailed(file, "no field index");
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<Corner<double>>& line = lines[i];
        // Empty lines are left out, and the count given to Close leaves them out as well: three
        // lines with one empty must read back as two features.
        if (line.empty()) continue;
        OGRLineString geometry;
        for (const Corner<double>& v : line) geometry.addPoint(v.x, v.y, v.z);
        OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
        // The line's height is taken from its first vertex, which suits contours, whose vertices
        // share one elevation.
        if (format != OutputFormat::Dxf) feature->SetField("elevation", line.front().z);
        // `index` may be shorter than `lines`; lines beyond its end count as not on an index
        // contour.
        if (withIndex) feature->SetField("index", i < index.size() && index[i] ? 1 : 0);
        feature->SetGeometry(&geometry);
        const OGRErr error = layer->CreateFeature(feature);
        OGRFeature::DestroyFeature(feature);
        if (error != OGRERR_NONE) GdalFailed(file, "GDAL cannot add a feature");
    }
    const auto written = std::count_if(lines.begin(), lines.end(), [](const auto& line) { return !line.empty(); });
    Close(dataset, file, GIntBig(written));
}

void ExportTriangles(const fs::path& file, const std::vector<Triangle<double>>& triangles,
                     const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    Dataset dataset;
    Open(dataset, file, format, options.overwriteFile, 0, 0, 0, GDT_Unknown);
    // A DXF polygon becomes a hatch at one height; a closed 3D polyline keeps
    // the height of each corner.
    const bool dxf = format == OutputFormat::Dxf;
    OGRLayer* layer =
        CreateLayer(dataset, file, format, options, crs, dxf ? wkbLineString25D : wkbPolygon25D, nullptr);
    for (const Triangle<double>& t : triangles) {
        OGRLinearRing ring;
        // The first corner comes again at the end, as OGR expects a closed ring: four points for a
        // triangle.
        for (const Corner<double>& c : {t.p1, t.p2, t.p3, t.p1}) ring.addPoint(c.x, c.y, c.z);
        if (dxf) {
            // The ring is added as a line in its own right, matching the layer's line type for
            // DXF.
            AddFeature(layer, file, ring, "", 0, false);
            continue;
        }
        OGRPolygon geometry;
        geometry.addRing(&ring);
        AddFeature(layer, file, geometry, "", 0, false);
    }
    Close(dataset, file, GIntBig(triangles.size()));
}

// Writes the nodes as points or, for a raster format, as one float band. Returns the number of
// cells left without a value; for points there are no such cells and the result is 0.
std::int64_t ExportNodes(const fs::path& file, const GridPlan& grid, const std::vector<Corner<double>>& nodes,
                         const std::string& valueName, const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    if (!IsRaster(format)) {
        Dataset dataset;
        Open(dataset, file, format, options.overwriteFile, 0, 0, 0, GDT_Unknown);
        OGRLayer* layer = CreateLayer(dataset, file, format, options, crs, wkbPoint25D, valueName.c_str());
        for (const Corner<double>& node : nodes) {
            OGRPoint geometry(node.x, node.y, node.z);
            AddFeature(layer, file, geometry, valueName.c_str(), node.z, format != OutputFormat::Dxf);
        }
        Close(dataset, file, GIntBig(nodes.size()));
        return 0;
    }
    constexpr int LargestSide = std::numeric_limits<int>::max();
    // GDAL takes sizes as int, and the + 1 below would overflow at the largest value.
    if (grid.nx >= LargestSide || grid.ny >= LargestSide) Fail("the grid is too large for " + file.string());
    // nx and ny count steps, so there is one node more each way: nx 10 and ny 5 make 11 columns, 6
    // rows and 66 cells.
    const int columns = grid.nx + 1;
    const int rows = grid.ny + 1;
    constexpr float NoData = std::numeric_limits<float>::lowest();
    // Starts out as no data throughout, so cells that no node reaches keep that value. The product
    // is taken in size_t, since two large ints could overflow.
    std::vector<float> cells(std::size_t(columns) * std::size_t(rows), NoData);
    const double step = double(grid.step);
    for (const Corner<double>& node : nodes) {
        // The grid is laid out relative to the job's origin, so that is subtracted first. Nodes
        // that NodeOf cannot place or that lie outside the raster are passed over.
        const std::optional<NodeIndex> at =
            NodeOf(grid, node.x - double(options.originX), node.y - double(options.originY));
        if (!at || at->column < 0 || at->column >= columns || at->row < 0 || at->row >= rows) continue;
        // With nx 10 and ny 5, the node in column 2 of the top row (j 5) goes to cell 2, and the
        // one in column 2 of the bottom row (j 0) to cell 5 * 11 + 2 = 57.
        const std::int64_t i = at->column;
        const std::int64_t j = at->row;
        // Row 0 of the raster is the northern edge.
        cells[std::size_t(grid.ny - j) * std::size_t(columns) + std::size_t(i)] = static_cast<float>(node.z);
    }
    // The ASCII grid driver only copies a finished raster: built in memory.
    const bool copied = format == OutputFormat::AsciiGrid;
    // Declared before `dataset` so that it is destroyed after it: on an error the copy is closed
    // while its source still exists.
    Dataset memory;
    Dataset dataset;
    if (copied) {
        memory.data = CreateInMemory(columns, rows);
    } else {
        Open(dataset, file, format, options.overwriteFile, columns, rows, 1, GDT_Float32);
    }
    GDALDataset* raster = copied ? memory.data : dataset.data;
    // x0 and top are the centre of the north-west cell. GDAL wants that cell's outer corner, so
    // half a step is added outwards: with x0 1020, top 2050 and step 10 the corner is 1015, 2055.
    // The last term is negative because rows run south.
    const double x0 = double(options.originX) + double(grid.x0);
    const double top = double(options.originY) + (double(grid.y0) + double(grid.ny) * step);
    double transform[6] = {x0 - step / 2, step, 0, top + step / 2, 0, -step};
    raster->SetGeoTransform(transform);
    // An ASCII grid keeps its coordinate system in a side file (.prj).
    if (crs.given) raster->SetSpatialRef(&crs.reference);
    GDALRasterBand* band = raster->GetRasterBand(1);
    band->SetNoDataValue(double(NoData));
    band->SetDescription(valueName.c_str());
    if (band->RasterIO(GF_Write, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float32, 0, 0) != CE_None) {
        GdalFailed(file, "GDAL cannot write the grid");
    }
    // Only now, with cells, transform and no-data value in place, can the copy be made.
    if (copied) OpenCopy(dataset, file, format, memory.data);
    Close(dataset, file, -1);
    return std::int64_t(std::count(cells.begin(), cells.end(), NoData));
}

// Writes named polygons with a number per value name. The geometry is flat: z is not passed on, in
// keeping with the wkbPolygon layer type.
void ExportPolygons(const fs::path& file, const std::vector<AttributedPolygon>& polygons,
                    const std::vector<std::string>& valueNames, const ExportOptions& options) {
    const OutputFormat format = FormatOfPath(file);
    Crs crs;
    ReadCrs(crs, options.crs);
    Dataset dataset;
    Open(dataset, file, format, options.overwriteFile, 0, 0, 0, GDT_Unknown);
    OGRLayer* layer = CreateLayer(dataset, file, format, options, crs, wkbPolygon, nullptr);
    OGRFieldDefn nameField("name", OFTString);
    if (layer->CreateField(&nameField) != OGRERR_NONE) GdalFailed(file, "no field name");
    for (const std::string& valueName : valueNames) {
        OGRFieldDefn definition(valueName.c_str(), OFTReal);
        if (layer->CreateField(&definition) != OGRERR_NONE) GdalFailed(file, "no field " + valueName);
    }
    for (const AttributedPolygon& polygon : polygons) {
        OGRPolygon geometry;
        // OGR takes the first ring added as the outer one and later ones as holes, so the order in
        // `rings` matters.
        for (const std::vector<Corner<double>>& corners : polygon.rings) {
            OGRLinearRing ring;
            for (const Corner<double>& c : corners) ring.addPoint(c.x, c.y);
            // Closes the ring with its first corner, so `rings` are expected open; the test keeps
            // front() off an empty ring.
            if (!corners.empty()) ring.addPoint(corners.front().x, corners.front().y);
            geometry.addRing(&ring);
        }
        OGRFeature* feature = OGRFeature::CreateFeature(layer->GetLayerDefn());
        feature->SetField("name", polygon.name.c_str());
        // Values belong to names by position. Where the lists differ in length the shorter one
        // decides, and the remaining fields stay unset.
        for (std::size_t k = 0; k < valueNames.size() && k < polygon.values.size(); ++k)
            feature->SetField(valueNames[k].c_str(), polygon.values[k]);
        feature->SetGeometry(&geometry);
        const OGRErr error = layer->CreateFeature(feature);
        OGRFeature::DestroyFeature(feature);
        if (error != OGRERR_NONE) GdalFailed(file, "GDAL cannot add a feature");
    }
    Close(dataset, file, GIntBig(polygons.size()));
}

#else

void ExportPolygons(const fs::path& file, const std::vector<AttributedPolygon>&, const std::vector<std::string>&,
                    const ExportOptions&) {
    CheckExport(file, ResultShape::Lines, "");
}

void ExportLines(const fs::path& file, const std::vector<std::vector<Corner<double>>>&, const std::vector<bool>&,
                 const ExportOptions&) {
    CheckExport(file, ResultShape::Lines, "");
}

void ExportTriangles(const fs::path& file, const std::vector<Triangle<double>>&, const ExportOptions&) {
    CheckExport(file, ResultShape::Triangles, "");
}

std::int64_t ExportNodes(const fs::path& file, const GridPlan&, const std::vector<Corner<double>>&,
                         const std::string&, const ExportOptions&) {
    CheckExport(file, ResultShape::Nodes, "");
    return 0;
}

#endif

}  // namespace scarpix::host
