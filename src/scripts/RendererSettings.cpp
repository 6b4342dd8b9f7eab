#include "scripts/RendererSettings.h"

#include "common/IniFile.h"
#include "engine/script/ScriptSource.h"

#include <QFileInfo>
#include <mutex>

namespace clivora {
namespace {

std::mutex& Lock() {
    static std::mutex m;
    return m;
}

QString& Path() {
    static QString path;
    return path;
}

// Loads what is there (a missing file is a fresh one) and writes one value back.
bool WriteValue(const QString& section, const QString& key, const QString& value) {
    std::lock_guard<std::mutex> hold(Lock());
    const QString path = Path();
    if (path.isEmpty()) return false;
    TIniFile ini;
    // A file that exists but cannot be read is left alone rather than replaced by one value.
    if (!ini.Load(path) && ini.LoadProblem() != TFileProblem::Missing) {
        qWarning("The subtitle renderer's settings %s are not read (%s); the file is kept as it is", qPrintable(path),
                 qPrintable(ini.LoadError()));
        return false;
    }
    ini.Write(section, key, value);
    return ini.Save(path);
}

} // namespace

void SetRendererSettingsFile(const QString& path) {
    std::lock_guard<std::mutex> hold(Lock());
    Path() = path;
}

QString RendererSettingsFile() {
    std::lock_guard<std::mutex> hold(Lock());
    return Path();
}

bool WriteRendererDefaultStyle() {
    return WriteValue(QStringLiteral("Text"), QStringLiteral("Style2"), QString::fromLatin1(kRendererStyle2));
}

// The frame server draws a source's own subtitles by this switch: it follows what was read or set.
bool isDisableMKVInterSub() {
    std::lock_guard<std::mutex> hold(Lock());
    bool hide = false;
    TIniFile ini;
    if (!Path().isEmpty() && ini.Load(Path()))
        hide = ini.ReadInt(QStringLiteral("General"), QStringLiteral("Hide"), 0) != 0;
    engine::script::SetEmbeddedSubtitlesHidden(hide);
    return hide;
}

bool DisableMKVInterSub(bool hide) {
    engine::script::SetEmbeddedSubtitlesHidden(hide);
    return WriteValue(QStringLiteral("General"), QStringLiteral("Hide"),
                      hide ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace clivora
