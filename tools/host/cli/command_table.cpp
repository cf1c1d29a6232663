/*
 * Holds the table of subcommands that the parser, the help and the lookup by name share: each row
 * carries a usage line, a summary, the options and the handler. Option lists are composed by small
 * functions that take a command's own rows, append a common group and pass the list on, so nested
 * calls work from the inside out and the innermost rows come first in the help. The whole table is
 * built at the first call of CommandTable and stays unchanged afterwards, which lets callers keep
 * pointers to its rows.
 */
#include "host/cli/command_table.h"

#include <utility>

#include "host/cli/handlers.h"
#include "host/cli/tile_commands.h"
#include "host/jobs/host_run.h"

namespace scarpix::host {

namespace {

using K = OptionKind;

// Both "-o" and "--output" are stored under the name "output", so that is the name to ask for,
// whichever the user typed. The text is the help only: changing the extensions named here changes
// nothing about what is written. Adjacent literals are joined as they stand, so each piece needs
// its own blank at the seam; without it the help would run two words together.
const OptionRow Output{"output", 'o', "FILE",
                       "the result file; its extension picks the format: .gpkg (GeoPackage), .geojson or .json, "
                       ".shp (Shapefile), .dxf (contours on layers CONTOUR and CONTOUR_INDEX, the TIN as 3DFACE "
                       "on TIN, grid nodes as POINT), .xml (LandXML, for a TIN), .tif (GeoTIFF), .asc (ESRI ASCII "
                       "grid) and .csv (x,y,z and the value) for grids; .xyz, .3df, .txt, a name without an "
                       "extension, or \"-\" for standard output, get the exchange form as scarpix wrote it; any "
                       "other extension is refused",
                       K::Text};
// The 0 in place of a letter means that the option has only its long form. The kind Path makes the
// parser refuse an empty value before any handler runs.
const OptionRow Scarpix{"scarpix", 0, "PATH", "the scarpix to run (default: the one beside scarpix-host)", K::Path};
// The kind Number does not make the parser check the digits: "--timeout abc" passes ParseArguments
// like any text, and the value is kept as the user wrote it.
const OptionRow Timeout{"timeout", 0, "SECONDS", "stop a run of scarpix that takes longer (default 60)", K::Number};
const OptionRow Title{"title", 0, "TEXT", "the drawing's title", K::Text};
const OptionRow Date{"date", 0, "YYYY-MM-DD",
                     "the date in the title block (default: SOURCE_DATE_EPOCH, else today)", K::Text};
const OptionRow Units{"units", 0, "UNIT", "the unit of the coordinates (m), for labels and volumes", K::Text};
// This row and its neighbours are constants that several commands copy into their lists. A change
// of name or kind here therefore reaches each of those commands, while a command that needs other
// words changes its own copy.
const OptionRow Index{"index", 0, "N",
                      "every Nth contour level is an index contour (default 5): drawn heavier, on the DXF layer "
                      "CONTOUR_INDEX, and \"index\" true in the other exports",
                      K::Number};
// The help is a bare placeholder, since the default differs from command to command; Volume and
// Grid put their own sentence into a copy and leave name and kind alone.
const OptionRow Step{"step", 0, "S", "the grid step", K::Number};

// How a result is delivered: the file, its coordinate system, a
// GeoPackage's other layers, GeoJSON's digits.
std::vector<OptionRow> Delivery(std::vector<OptionRow> own) {
    // The common rows go behind the command's own, so the help opens with what is special to the
    // command. The order matters to the parser too: the lookup takes the first row of a name, so a
    // common row whose name the command already uses would still be printed in the help but never
    // be found. Check the groups below for a name before giving it to a new option.
    own.insert(own.end(),
               {Output,
                {"crs", 0, "CRS",
                 "the coordinate system written into the file where the format holds one (EPSG:25832, a WKT or a "
                 "PROJ string), and named in the drawing's title block",
                 K::Text},
                {"overwrite-file", 0, "",
                 "replace a GeoPackage whole; without it the result's layer is added or replaced and every other "
                 "layer stays",
                 K::Flag},
                {"precision", 0, "N", "the decimals of GeoJSON coordinates (default 3: millimetres)", K::Number}});
    return own;
}

// The options of every command that runs scarpix and delivers a result.
std::vector<OptionRow> Common(std::vector<OptionRow> own) {
    std::vector<OptionRow> rows = Delivery(std::move(own));
    // Scarpix and Timeout belong to this group because these commands start the program as a
    // process of its own. The group also carries "verbose" and "quiet", as Whole does, but with
    // help that speaks of runs; a command takes one of the two groups, not both, or the names
    // would be there twice.
    rows.insert(rows.end(), {{"verbose", 'v', "", "say more: every run of scarpix", K::Flag},
                             {"quiet", 'q', "", "say only the limits and errors", K::Flag},
                             Scarpix,
                             Timeout});
    return rows;
}

// The options of every whole job: it runs in this process, no scarpix.
std::vector<OptionRow> Whole(std::vector<OptionRow> own) {
    std::vector<OptionRow> rows = Delivery(std::move(own));
    // Nothing here starts scarpix, so the rows for its path and its time limit are left out, and
    // the number of threads takes their place. The delivery rows are shared with Common, which
    // keeps "-o" and its companions alike for both sorts of command.
    rows.insert(rows.end(), {{"threads", 0, "N",
                              "the threads the job's passes share out over (default: the cores); the result is the "
                              "same for every number",
                              K::Number},
                             {"verbose", 'v', "", "say more", K::Flag},
                             {"quiet", 'q', "", "say only warnings and errors", K::Flag}});
    return rows;
}

// How the surfaces' files are read; `design`: the second surface of volume
// has its own layer and LandXML surface.
std::vector<OptionRow> Inputs(std::vector<OptionRow> own, bool design = false) {
    // Each surface option is one row and can be given once, so a single "--layer" or "--columns"
    // serves the command's inputs. The parser does not look at the type of the file: "--surface"
    // beside a plain point file is accepted by the table, and what it means there is up to the
    // code that reads the surface.
    own.insert(
        own.end(),
        {{"columns", 0, "ORDER",
          "the columns of a point file, one letter each: P point number, N northing, E easting, Z height, "
          "D description, X, Y, and - for a column skipped (PENZD, XYZ, -ENZ--); without it a header "
          "names them, else x y z, or P N E Z D for five values with a text last",
          K::Text},
         {"decimal-comma", 0, "",
          "every comma between digits of a point file is a decimal point (found by itself in a file "
          "separated by semicolons)",
          K::Flag},
         {"layer", 0, "NAME",
          "the layer of a GIS file (.gpkg, .geojson, .json, .shp, .dxf: a CAD layer) to read; 3D lines "
          "beside its points are their breaklines (default: the one holding geometry with z, else the first)",
          K::Text},
         {"surface", 0, "NAME",
          "the surface of a LandXML file (.xml) to read, its points triangulated with its breaklines and "
          "boundaries when it has no faces (default: the first)",
          K::Text},
         {"classes", 0, "LIST",
          "the classes of a LAS point cloud's points to read, numbers separated by commas (2,9), or all "
          "(default: the ground, class 2, of a classified file; every point of an unclassified one; never "
          "noise, 7 and 18, nor points flagged withheld)",
          K::Text},
         {"to", 0, "CRS",
          "move every input's coordinates into this projected CRS through GDAL and PROJ before the job (their "
          "own CRS from --crs, else from the file); the results name it. Jobs that measure refuse longitude "
          "and latitude without it",
          K::Text}});
    // The caller's `true` adds these two rows and does nothing else. Volume and Sections pass it,
    // because their second surface may lie in another layer; for the commands that leave it out
    // "--design-layer" is an unknown option unless they list it themselves.
    if (design) {
        own.insert(own.end(),
                   {{"design-layer", 0, "NAME", "the same as --layer, for the second surface", K::Text},
                    {"design-surface", 0, "NAME", "the same as --surface, for the second surface", K::Text}});
    }
    return own;
}

// How the whole jobs triangulate a point file.
std::vector<OptionRow> WithTin(std::vector<OptionRow> own) {
    // The layer options are long: "  --breaklines-layer NAME" has 25 characters, so its help
    // starts on the next line, while "  --boundary FILE" leaves room beside it. "boundary" is also
    // used by Volume as the toe of a stockpile; the row is the same one, and Volume's "--base" row
    // explains the other meaning.
    own.insert(own.end(),
               {{"breaklines", 0, "FILE",
                 "3D lines that become triangle edges of the first surface, added to its own: a polyline file as "
                 "ENH writes it, rows \"line x y z\" (consecutive rows of one line number form one line), the "
                 "breaklines of a LandXML surface (.xml), or the 3D lines and polygon rings of a GIS layer "
                 "(.gpkg, .geojson, .json, .shp, .dxf). A point surface's own lines are used as well: a LandXML "
                 "surface's breaklines and boundaries, the 3D lines of a GIS layer beside its points",
                 K::Path},
                {"breaklines-layer", 0, "NAME",
                 "the layer of a GIS --breaklines file (in .dxf a CAD layer), or the surface of a LandXML one "
                 "(default: the only or first layer holding lines with z; the first surface)",
                 K::Text},
                {"boundary", 0, "FILE",
                 "closed rings in the same forms, in place of the surface's own (a LandXML surface's "
                 "boundaries; a GIS layer's polygon rings and lines), the first the outline, the others holes: "
                 "triangles outside are removed",
                 K::Path},
                {"boundary-layer", 0, "NAME", "the same as --breaklines-layer, for the --boundary file", K::Text},
                {"max-edge", 0, "L", "remove outer triangles with an edge longer than L", K::Number}});
    return own;
}

// The options of the whole jobs' drawings.
std::vector<OptionRow> WithDrawing(std::vector<OptionRow> own) {
    // Title, Date, Units and Index are copied in as they are. The parser ties none of these rows
    // together, so "--title" without "--svg" or "--png" passes it.
    own.insert(own.end(),
               {{"svg", 0, "FILE",
                 "a drawing of the results: map frame with coordinate ticks, scale bar and north arrow, the "
                 "surface tinted by height with its legend, labelled contours (every fifth heavier), the cut and "
                 "fill, a title block, and a mark and a note wherever a limit of scarpix left something out",
                 K::Path},
                {"png", 0, "FILE", "the drawing rendered by rsvg-convert (librsvg2-bin)", K::Path},
                Title,
                Date,
                Units,
                Index});
    return own;
}

// The keyword and its parameters are positionals, which is why the options hold only files and
// switches. A negative parameter such as "-5" stays a positional; one that starts with a dash and
// a letter would be looked up as an option and has to follow "--".
CommandRow Run() {
    // The line end before the keywords closes the wrapped paragraph. The lines after it go through
    // Summary one by one, and those that start with a blank keep their columns instead of being
    // wrapped.
    return {"run", "run KEYWORD [PARAMS...] (--points F | --triangles F) [options]",
            "One run of scarpix. The command file gets the record \"KEYWORD PARAMS... 0\"; a parameter holding "
            "blanks (a VOL label) is quoted for you. The numbers reach scarpix as written, never re-printed. "
            "Prints what the run wrote (records, and the two volumes of VOL) and, on standard error, a line for "
            "every limit of scarpix that left input or output out. The keywords:\n" +
                KeywordUsage(),
            Common({{"points", 0, "FILE",
                     "the point file, put in as SCARPIX.XYZ (TIN, ENH): x y z a line, blanks or commas between "
                     "them, LF or CR LF line ends, an optional header line (one naming x, y and z picks those "
                     "columns of a CSV file); \"-\" is standard input",
                     K::Path},
                    {"triangles", 0, "FILE",
                     "the triangle file, put in as SCARPIX.3DF in the readers' form (CON, VOL, TRN): nine numbers "
                     "a line, a header naming x1 .. z3 (and label), or records as TIN and TRN write them",
                     K::Path},
                    {"label", 0, "TEXT", "label every triangle of --triangles with TEXT", K::Text},
                    {"out", 0, "DIR", "copy the result file and the written-back SCXCMD into DIR", K::Path},
                    {"keep", 0, "", "keep the exchange directory and print its path", K::Flag}}),
            RunHandler};
}

CommandRow Volume() {
    // The copy lets the help name this command's own default without touching the shared row.
    OptionRow step = Step;
    step.help = "the grid step (default: about 50 cells over the longer side)";
    // One row serves three forms of the command. The help prints the usage text unwrapped after
    // "scarpix-host", so the second and third form repeat the word "volume" themselves. The
    // options of the three forms stand in one list, and the parser cannot tell which form is
    // meant: "--zones" together with "--level" gets through it, so which options go together has
    // to be decided in the handler. The closing `true` belongs to Inputs and brings the options of
    // the second surface.
    return {
        "volume",
        "volume FIRST SECOND [--step S] [--area X0,Y0,XE,YE] [--method grid|exact|both] [-o FILE] [--svg FILE]; "
        "volume FIRST SECOND --zones FILE [--zones-csv FILE] [-o FILE]; volume SURFACE (--boundary TOE --base "
        "lowest|mean|plane|toe | --level H)",
        "Cut and fill between two surfaces (point or triangle files; the first named first). Cut is the "
        "volume where the first surface lies above the second, fill where it lies below, both positive; net "
        "= cut - fill; each with its area, and the area of unchanged ground. The exact method integrates over "
        "the overlay of the two surfaces' triangles; the grid method sums the differences at the nodes of a "
        "grid, sampled on both TINs in double precision; nodes outside a surface are counted and count in no "
        "volume. -o takes the grid of differences (first minus second): the exchange form as VOL writes it, "
        "a GeoTIFF, or 3D points.\n",
        WithTiles(WithDrawing(WithTin(Whole(
            Inputs({step,
                    {"area", 0, "X0,Y0,XE,YE",
                     "the grid: nodes from X0,Y0 in steps up to XE,YE (default: the cells around the "
                     "nodes tile the overlap of the surfaces)",
                     K::Text},
                    {"interval", 0, "DZ", "with --svg or --png: contour lines of the first surface", K::Number},
                    {"method", 0, "M",
                     "exact (default): the overlay of the two surfaces' triangles; grid: sums over the grid's "
                     "nodes; both: the two and their difference",
                     K::Text},
                    {"base", 0, "KIND",
                     "volume SURFACE --boundary TOE --base KIND: a stockpile on its base inside the toe ring "
                     "(--boundary, then not applied to the triangulation): lowest (the level of the least of "
                     "the surface's heights at the toe's vertices), mean (of their mean), plane (the "
                     "least-squares plane through them) or toe (the toe at those heights, triangulated)",
                     K::Text},
                    {"level", 0, "H",
                     "volume SURFACE --level H: the base a level plane at H, inside the --boundary toe, or "
                     "under the whole surface without one",
                     K::Number},
                    {"zones", 0, "FILE",
                     "volume FIRST SECOND --zones FILE: the exact volumes inside each zone, a closed ring of "
                     "the file (line rows, ENH's polyline file, a LandXML surface's boundaries, a GIS layer's "
                     "polygon rings), numbered from 1; with -o FILE.gpkg, .geojson or .shp the zones' polygons "
                     "with their volumes",
                     K::Path},
                    {"zones-layer", 0, "NAME", "the layer of a GIS --zones file, or the surface of a LandXML one",
                     K::Text},
                    {"zones-csv", 0, "FILE", "the zones' volumes as CSV: zone, cut, fill, net, cut_area, fill_area",
                     K::Path}},
                   true))))),
        VolumeHandler};
}

// The options of the earthworks commands' results and sheets.
std::vector<OptionRow> Earthworks(std::vector<OptionRow> own, const std::string& output) {
    // Has an output row of its own, with the same name and letter as the shared one, because the
    // formats differ between the two commands and `output` brings the sentence for each. Do not
    // wrap Delivery or Whole around this list: "output", "verbose" and "quiet" would then stand in
    // it twice, and only the first of each would be found. The sheet has a scale, which the
    // drawings of the whole jobs do not offer here.
    own.insert(own.end(),
               {{"output", 'o', "FILE", output, K::Text},
                {"svg", 0, "FILE",
                 "a sheet of the plots with their labels, grids and a title block stating the scale", K::Path},
                {"png", 0, "FILE", "the sheet rendered by rsvg-convert (librsvg2-bin)", K::Path},
                Title,
                Date,
                {"scale", 0, "N",
                 "the sheet's scale 1:N, millimetres on paper (default: the smallest of 1, 2, 2.5 and 5 times a "
                 "power of ten that fits the widest plot)",
                 K::Number},
                {"verbose", 'v', "", "say more", K::Flag},
                {"quiet", 'q', "", "say only warnings and errors", K::Flag}});
    return own;
}

// Shared by "--alignment" and "--along" so that the two describe the same forms. It is a plain
// character pointer, so the users start with a std::string; two literals cannot be joined with
// "+".
const char* const LineForms =
    "the first line of the file: rows \"line x y z\" (one line number a line), a polyline file as ENH writes "
    "it, the breaklines of a LandXML surface (.xml) or the 3D lines of a GIS layer (.gpkg, .geojson, .json, "
    ".shp, .dxf)";

CommandRow Sections() {
    // The table cannot say that "--every" and "--stations" exclude each other, or that "--left"
    // needs "--right": the usage line tells the user, but ParseArguments accepts any mixture. The
    // chainages are of kind Text because the list "C1,C2,..." is one value, blanks and all, and is
    // not split by the parser. Without DESIGN the rows for the second surface are accepted all the
    // same.
    return {"sections",
            "sections GROUND [DESIGN] --alignment LINE (--every D | --stations C1,C2,...) (--width W | --left L "
            "--right R) [-o FILE] [--svg FILE] [--png FILE]",
            "Cross-sections of the ground (and a design) at stations along an alignment, square to it: offsets "
            "negative to the left of the direction of travel. With DESIGN, each station's cut area (the ground "
            "above the design) and fill area, the end-area volumes between stations ((A1 + A2) / 2 times the "
            "distance) with their running sums and the mass haul (cut - fill so far), and beside their totals the "
            "exact volume between the surfaces inside the corridor the sections span. Sections that meet inside "
            "the corridor (a curve too tight for its width) are named in a warning.\n",
            Earthworks(
                WithTin(Inputs(
                    {{"alignment", 0, "LINE", std::string("the alignment: ") + LineForms, K::Path},
                     {"alignment-layer", 0, "NAME",
                      "the layer of a GIS --alignment file, or the surface of a LandXML one", K::Text},
                     {"every", 0, "D", "a station every D along the alignment, and one at its end", K::Number},
                     {"stations", 0, "C1,C2,...", "the stations at these chainages, in place of --every", K::Text},
                     {"width", 0, "W", "the sections W wide, W/2 either side", K::Number},
                     {"left", 0, "L", "the sections reach L to the left (with --right)", K::Number},
                     {"right", 0, "R", "the sections reach R to the right (with --left)", K::Number},
                     {"exaggeration", 0, "N", "the sheet's heights N times (default 1)", K::Number}},
                    true)),
                "the table (.csv: a header, one row a station), the sections on a sheet (.dxf: layers "
                "SECTION_GROUND, SECTION_DESIGN, SECTION_GRID and SECTION_TEXT, millimetres on paper at the "
                "sheet's scale), or LandXML cross-sections of the alignment (.xml)"),
            SectionsHandler};
}

CommandRow Profile() {
    // The surfaces are positionals of any number, so the line has to be an option; otherwise it
    // could not be told from another surface. Inputs is called without `design`, so the one set of
    // input options stands for the surfaces together. "exaggeration" appears here and in Sections
    // with different defaults, which is why it is not in the common group.
    return {
        "profile", "profile SURFACE... --along LINE [-o FILE] [--svg FILE] [--png FILE] [--exaggeration N]",
        "The long profile of each surface along a line: chainage and height, a vertex at every triangle edge "
        "the line crosses, a gap where the surface is absent.\n",
        Earthworks(WithTin(Inputs({{"along", 0, "LINE", std::string("the line: ") + LineForms, K::Path},
                                   {"along-layer", 0, "NAME",
                                    "the layer of a GIS --along file, or the surface of a LandXML one", K::Text},
                                   {"exaggeration", 0, "N",
                                    "the sheet's heights N times the chainages' scale (default 10)", K::Number}})),
                   "the profiles (.csv: chainage and a height column a surface, a row at every vertex of any "
                   "profile and one in each gap that holds no other, a cell empty where its surface is absent), "
                   "or on a sheet (.dxf: layers PROFILE_1, PROFILE_2, ..., PROFILE_GRID and PROFILE_TEXT)"),
        ProfileHandler};
}

CommandRow Grid() {
    // The default differs from the one of Volume, so this command words its own copy too. The
    // default itself is not set here: a missing "--step" simply does not appear among the parsed
    // options.
    OptionRow step = Step;
    step.help =
        "the grid step (default: a gridded surface's own spacing, else near the mean spacing of the surface's "
        "points, a round number)";
    return {"grid", "grid SURFACE [--step S] [--area X0,Y0,XE,YE] [-o FILE] [--svg FILE]",
            "A DEM: the surface's heights on a regular grid of any size, sampled on its TIN in double precision; "
            "a node inside or on the TIN always has one. Nodes outside the surface have no height and are "
            "counted. -o takes the nodes: a point file (x y z a line), a GeoTIFF, or 3D points.\n",
            WithTiles(WithDrawing(WithTin(
                Whole(Inputs({step,
                              {"area", 0, "X0,Y0,XE,YE",
                               "the grid: nodes from X0,Y0 in steps up to XE,YE (default: a gridded surface's own "
                               "points, else nodes on multiples of the step over the surface's extent)",
                               K::Text}}))))),
            GridHandler};
}

CommandRow Svg() {
    // The picture's name is a positional, and the inputs are options since any of them may be
    // missing. The list is written out without the common groups, so the delivery, input and
    // triangulation options are not accepted here. "grid-step" and "volumes" are Text and reach
    // the handler as typed; the quotes in the value name of "volumes" show that both numbers must
    // come as one argument.
    return {"svg",
            "svg OUT.svg [--points F] [--triangles F] [--contours F] [--polylines F] [--grid F] [--design F] "
            "[--grid-step S] [--volumes \"P N\"] [--title TEXT] [--png F]",
            "Draws files as one SVG picture, scaled to fit, y up.\n",
            {{"points", 0, "FILE", "a point file: dots", K::Path},
             {"triangles", 0, "FILE", "a triangle file, any form: triangles tinted by height", K::Path},
             {"contours", 0, "FILE", "a contour file as CON writes it: segments", K::Path},
             {"polylines", 0, "FILE", "a point file as ENH writes it: polylines", K::Path},
             {"grid", 0, "FILE",
              "a point file as VOL writes it: a square per grid point, red where the first surface is above the "
              "second (cut), blue where it is below (fill)",
              K::Path},
             {"grid-step", 0, "S", "the side of those squares (default: the grid's spacing)", K::Text},
             {"design", 0, "FILE",
              "the second surface of VOL (a triangle file): its outline, and the grid squares drawn only where it "
              "lies",
              K::Path},
             {"volumes", 0, "\"P N\"",
              "the two volumes of VOL as it wrote them: the title block states cut, fill (positive) and net with "
              "their areas",
              K::Text},
             {"interval", 0, "DZ", "the contour interval, for the heavier index contours", K::Number},
             {"title", 0, "TEXT", "the title (default \"Scarpix\")", K::Text},
             Date,
             Units,
             Index,
             {"png", 0, "FILE", "also render it as PNG (rsvg-convert)", K::Path}},
            SvgHandler};
}

CommandRow Demo() {
    // The shared rows speak of a title block and of labels; the copies fit the words to the sample
    // drawings and keep the names, so "--date" and "--units" are read as elsewhere.
    OptionRow date = Date;
    date.help = "the date in the drawings (default: SOURCE_DATE_EPOCH, else today)";
    OptionRow units = Units;
    units.help = "the unit of the sample coordinates (default m)";
    // Here "png" is a flag, while in the other rows of this table it takes a file name. Kinds are
    // looked up in the one row being parsed, so the two do not clash: "demo --png" is enough, and
    // "demo --png=x.png" is refused because a flag takes no value. Scarpix and Timeout are listed
    // directly, as the chain runs the program but the rest of Common does not apply.
    return {"demo",
            "demo [--out DIR] [--samples DIR] [--scarpix PATH] [--timeout S]",
            "The whole chain on the sample terrain: TIN on terrain.xyz, CON, ENH on the contour segments, TRN, "
            "TIN on design.xyz, VOL between the two surfaces, and the pictures demo.svg and terrain-grid.svg. "
            "Every file of the chain is kept.\n",
            {{"out", 0, "DIR", "where the files go (default: a fresh directory in /tmp)", K::Path},
             {"samples", 0, "DIR",
              "where terrain.xyz and design.xyz are (default: the installed samples, else those of the source "
              "tree)",
              K::Path},
             {"png", 0, "", "also render the drawings as PNG (rsvg-convert)", K::Flag},
             date,
             units,
             Scarpix,
             Timeout},
            DemoHandler};
}

std::vector<CommandRow> MakeTable() {
    // The order here is the order of the help and of the list of names. Names must differ, since
    // the lookup stops at the first match. Short commands are written in place, longer ones have a
    // function above. "tin" passes an empty list to Inputs because it has no option of its own,
    // and "rewrite" names its result as a second positional, so "-o" is unknown to it.
    return {
        Run(),
        {"tin", "tin POINTS [-o FILE] [--svg FILE]",
         "Triangulates a point file: the constrained Delaunay triangulation of any size, decided exactly on the "
         "numbers as written. -o takes the triangles: the exchange form with the numbers as written, or 3D "
         "polygons.\n",
         WithTiles(WithDrawing(WithTin(Whole(Inputs({}))))), TinHandler},
        {"contours", "contours SURFACE [--interval DZ] [-o FILE] [--segments FILE] [--svg FILE]",
         "Contour lines of a surface: a point file (triangulated first) or a triangle file. Each crossing is "
         "computed once on its edge, a height exactly on a level counts as a hair above it, and the lines are "
         "traced across the edges they cross, so closed contours close exactly. -o takes the lines: the "
         "exchange form as ENH writes polylines, or 3D lines with an \"elevation\" attribute (DXF: the height as "
         "z only).\n",
         WithTiles(WithDrawing(WithTin(Whole(Inputs(
             {{"interval", 0, "DZ", "the contour interval (default: a round one, about ten levels)", K::Number},
              {"allow-large", 0, "",
               "run a job of more than 10^8 contour segments (refused without it, with the estimate)", K::Flag},
              {"segments", 0, "FILE", "also the contour segments, as CON writes them or as lines", K::Path},
              {"dxf-layers", 0, "LINES,INDEX",
               "the DXF layers of the contour lines and of the index contours (default CONTOUR,CONTOUR_INDEX)",
               K::Text}}))))),
         ContoursHandler},
        Volume(),
        Grid(),
        Sections(),
        Profile(),
        {"rewrite",
         "rewrite IN OUT [--label TEXT]",
         "Writes the triangle file IN (as TIN and TRN write it, \")\" right after the ninth number, already in "
         "the readers' form, or as a person has it) to OUT in the form CON, VOL and TRN read: \"(\", the nine "
         "numbers as written, separated by blanks, a blank, the label in double quotes if there is one, \")\".\n",
         {{"label", 0, "TEXT",
           "label every triangle (at most 30 characters, no double quote); without it each triangle keeps the "
           "label it has",
           K::Text}},
         RewriteHandler},
        Svg(),
        Demo(),
        TileCommand(),
        MergeCommand(),
    };
}

}  // namespace

// Gives an empty text both for an option that was not given and for a flag that was, since a flag
// is stored without a value. Ask for presence where that difference matters; the text alone is
// enough only where an empty value may be treated like a missing one.
std::string Arguments::Option(const std::string& name) const {
    const auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

const std::vector<CommandRow>& CommandTable() {
    // Built on first use and once only, even when several threads ask at the same time. Waiting
    // until then also means that the shared option rows above, which are set up before main runs,
    // are ready for any call made from main onwards. The table is never changed or freed during
    // the run, so references and pointers to its rows stay good.
    static const std::vector<CommandRow> table = MakeTable();
    return table;
}

// Compares whole names, with case: "Tin" or "vol" finds nothing. The result points into the table
// and must not be deleted; it is null for an unknown name, so test it before use.
const CommandRow* FindCommand(const std::string& name) {
    for (const CommandRow& row : CommandTable()) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

}  // namespace scarpix::host
