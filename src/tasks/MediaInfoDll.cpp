#include "tasks/MediaInfoDll.h"

#include "common/BoundedRead.h"

#include <QFile>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <mutex>

#include <MediaInfoDLL/MediaInfoDLL_Static.h>

namespace clivora {
namespace {

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library turns file names into bytes through the C locale; without a UTF-8 one a
        // name like "vidéo.mkv" would not open.
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
        MediaInfoA_Option(nullptr, "CharSet", "UTF-8");
        MediaInfoA_Option(nullptr, "Complete", "");
    });
}

} // namespace

TMediaInfo::TMediaInfo() {
    InitLibrary();
    handle_ = MediaInfoA_New();
}

TMediaInfo::~TMediaInfo() {
    Close();
    if (handle_)
        MediaInfoA_Delete(handle_);
}

bool TMediaInfo::Open(const QString& path) {
    Close();
    if (!handle_ || path.isEmpty())
        return false;
    // The library would wait for a pipe's writer, or read a device without end.
    if (!RegularFileProblem(path).isEmpty())
        return false;
    open_ = MediaInfoA_Open(handle_, QFile::encodeName(path).constData()) != 0;
    return open_;
}

void TMediaInfo::Close() {
    if (handle_ && open_)
        MediaInfoA_Close(handle_);
    open_ = false;
}

QString TMediaInfo::Get(TMIStream kind, int number, const QString& parameter) const {
    if (!handle_ || !open_)
        return {};
    const char* v = MediaInfoA_Get(handle_, static_cast<MediaInfo_stream_C>(kind), static_cast<size_t>(number),
                                  parameter.toUtf8().constData(), MediaInfo_Info_Text, MediaInfo_Info_Name);
    return v ? QString::fromUtf8(v) : QString();
}

int64_t TMediaInfo::GetInt(TMIStream kind, int number, const QString& parameter, int64_t def) const {
    bool ok = false;
    const qlonglong v = Get(kind, number, parameter).trimmed().toLongLong(&ok);
    return ok ? v : def;
}

double TMediaInfo::GetDouble(TMIStream kind, int number, const QString& parameter, double def) const {
    bool ok = false;
    const double v = Get(kind, number, parameter).trimmed().toDouble(&ok); // "." always
    return ok ? v : def;
}

} // namespace clivora
