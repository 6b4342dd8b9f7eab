#pragma once
// The file information report: sections of "label value" lines, from MediaInfo for a media file
// or from the engine's decoder for a trim group. Built without a window, shown by TfrmFileInfo
// and printed by clivora-cli --info.
#include <QList>
#include <QString>
#include <QStringList>

namespace clivora {

namespace engine {
class TFFDecoder;
}
class TMediaInfo;
struct TMyRec;

struct TReportSection {
    QString Heading;
    QStringList Lines;
};
using TReport = QList<TReportSection>;

// Empty when the file does not exist.
TReport BuildMediaInfoReport(const QString& fileName);
// Empty when the decoder cannot open the row's input file; closes what it opened.
TReport BuildDecoderReport(const TMyRec& R, engine::TFFDecoder& decoder);
// A stream's encoder text (kind 1 video, 2 audio).
QString CodecText(const TMediaInfo& mi, int kind, int number);
// An aspect ratio as whole numbers: 1.7777778 gives "16 : 9".
QString RatioText(double x);
// Headings at the margin, lines indented by two spaces.
QString ReportAsText(const TReport& report);

} // namespace clivora
