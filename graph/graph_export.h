// The graph as the viewer shows it, kept in a file or put on paper: a PNG of the picture's
// pixels, an SVG drawing of the same picture, and a print (a PDF file too, through the
// printer's output format). The cursor and the zoom box stay out (CUltraGraph::shownPicture).
#pragma once

#include <QString>

class CUltraGraph;
class QPrinter;

namespace kv840 {

enum class GraphFileFormat { Png, Svg };

// The format a file name asks for: ".svg" (any letter case) an SVG drawing, anything else a
// PNG picture.
GraphFileFormat graphFileFormat(const QString& path);

// Writes the graph at its widget's size into `path` in the format its name asks for, through
// a temporary file renamed into place, so a failure leaves an earlier file as it was. `title`
// names the SVG drawing. False with `error` (the file system's reason) on failure, and for a
// graph with nothing drawn yet.
bool saveGraph(CUltraGraph& graph, const QString& path, const QString& title, QString& error);

// Prints the graph on one page of `printer`, as large as the page's printable area allows at
// the widget's proportions, at the top and centred across. The printer is set up by the caller
// (a print dialog, or QPrinter::PdfFormat with an output file). False with `error` when the
// printer cannot start or the graph has nothing drawn yet.
bool printGraph(CUltraGraph& graph, QPrinter& printer, QString& error);

} // namespace kv840
