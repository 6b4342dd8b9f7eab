#pragma once
// Small helpers shared by the test suites.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace clivora::test {

// What a shell command writes to its standard output (stderr too when the command says 2>&1).
inline std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A whole file's bytes; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline std::string ReadText(const std::string& path) {
    return ReadAll(QString::fromStdString(path)).toStdString();
}

// Text as a UTF-16LE file with a byte-order mark.
inline QByteArray Utf16(const QString& s) {
    QByteArray b("\xFF\xFE", 2);
    b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    return b;
}

// Runs `ffmpeg -v error -y ARGS`, the output last in ARGS. Fails with ffmpeg's own message, so a
// fixture whose media could not be made says why at once instead of letting every test fail
// later on a missing file.
inline ::testing::AssertionResult RunFfmpeg(const QStringList& args) {
    // Started with posix_spawn rather than QProcess: QProcess's helper thread hides the test
    // thread's locks from ThreadSanitizer, which then reports races that are not there.
    const QString command = "ffmpeg " + args.join(' ');
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    char logName[] = "/tmp/clivora-makemedia-XXXXXX";
    const int logFd = mkstemp(logName);
    if (logFd < 0)
        return ::testing::AssertionFailure() << command.toStdString() << ": no temporary file for its messages";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, logFd, 1);
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    auto output = [&] {
        std::string text;
        char buf[4096];
        ssize_t n;
        lseek(logFd, 0, SEEK_SET);
        while ((n = read(logFd, buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        close(logFd);
        unlink(logName);
        return text;
    };
    if (spawned != 0) {
        output();
        return ::testing::AssertionFailure() << command.toStdString() << ": " << std::strerror(spawned);
    }
    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 300000 && !ended; waited += 20) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            usleep(20000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        output();
        return ::testing::AssertionFailure() << command.toStdString() << ": did not end within five minutes";
    }
    const std::string text = output();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << command.toStdString() << " (exit "
                                             << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "): " << text;
    if (args.isEmpty() || QFileInfo(args.last()).size() <= 0)
        return ::testing::AssertionFailure() << command.toStdString() << ": no output file";
    return ::testing::AssertionSuccess();
}

// Makes a media file as RunFfmpeg does, once per build tree: every test runs in a process of its
// own, and each would otherwise make its suite's media again. The made file is kept under a name
// drawn from the arguments (an input file by its content, the output by its extension only) and
// copied to the output; another command, or another input, is another file. Commands that write
// more than their last argument, or that name no output file, are run every time.
inline ::testing::AssertionResult MakeMedia(const QStringList& args) {
#ifdef CLIVORA_TEST_MEDIA_CACHE
    if (args.size() < 2 || args.last().startsWith(u'-'))
        return RunFfmpeg(args);
    QCryptographicHash key(QCryptographicHash::Sha1);
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QFileInfo info(args[i]);
        if (args[i].contains(u'/') && info.isFile()) {
            QFile in(args[i]);
            if (!in.open(QIODevice::ReadOnly))
                return RunFfmpeg(args);
            key.addData(QByteArrayLiteral("file:"));
            key.addData(QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha1));
        } else if (args[i].contains(u'/') && !args[i].contains(u'=') && info.dir().exists()) {
            return RunFfmpeg(args); // another file the command writes
        } else {
            key.addData(args[i].toUtf8());
        }
        key.addData(QByteArrayLiteral("\n"));
    }
    const QString output = args.last();
    const QString folder = QStringLiteral(CLIVORA_TEST_MEDIA_CACHE);
    const QString kept = folder + u'/' + QString::fromLatin1(key.result().toHex()) + u'.' + QFileInfo(output).suffix();
    if (!QFileInfo(kept).isFile()) {
        QDir().mkpath(folder);
        // Made under a name of this process's own and renamed into place, so a test that runs
        // beside another never copies half a file.
        const QString making = kept + QStringLiteral(".%1.").arg(getpid()) + QFileInfo(output).suffix();
        QStringList made = args;
        made.last() = making;
        const ::testing::AssertionResult result = RunFfmpeg(made);
        if (!result) {
            QFile::remove(making);
            return result;
        }
        if (std::rename(QFile::encodeName(making).constData(), QFile::encodeName(kept).constData()) != 0) {
            QFile::remove(making);
            return RunFfmpeg(args);
        }
    }
    QFile::remove(output);
    if (!QFile::copy(kept, output))
        return ::testing::AssertionFailure() << "cannot copy " << kept.toStdString() << " to " << output.toStdString();
    // A copy keeps the kept file's read-only mode; tests may change their media.
    QFile::setPermissions(output, QFile::permissions(output) | QFileDevice::WriteOwner);
    return ::testing::AssertionSuccess();
#else
    return RunFfmpeg(args);
#endif
}

// A stream fact of a finished file, as ffprobe reads it ("" when there is none).
inline QString Probe(const QString& file, const char* stream, const char* entry) {
    return QString::fromStdString(Capture("ffprobe -v error -select_streams " + std::string(stream) +
                                          " -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" +
                                          file.toStdString() + "'"))
        .trimmed();
}
inline double Seconds(const QString& file, const char* stream) { return Probe(file, stream, "duration").toDouble(); }

// One frame at a time (s), scaled to w x h, as 8-bit grey pixels (empty when there is none).
inline QByteArray GreyFrame(const QString& file, double at, int w, int h) {
    const std::string raw = Capture("ffmpeg -v error -ss " + std::to_string(at) + " -i '" + file.toStdString() +
                                    "' -frames:v 1 -s " + std::to_string(w) + "x" + std::to_string(h) +
                                    " -f rawvideo -pix_fmt gray -");
    return QByteArray::fromStdString(raw);
}
// The mean difference of two grey frames w pixels wide over rows [from, to).
inline double MeanDiff(const QByteArray& a, const QByteArray& b, int w, int from, int to) {
    double sum = 0;
    for (int i = from * w; i < to * w && i < a.size() && i < b.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    return sum / std::max(1, (to - from) * w);
}
// The mean grey level of rows [from, to) of a frame w pixels wide.
inline double BandMean(const QByteArray& p, int w, int from, int to) {
    double sum = 0;
    for (int i = from * w; i < to * w && i < p.size(); ++i)
        sum += static_cast<unsigned char>(p[i]);
    return sum / std::max(1, (to - from) * w);
}
// The mean level of a file's first sound in dB (after a pan filter when one is given), or NaN.
inline double MeanVolume(const QString& file, const std::string& pan = {}) {
    const std::string said = Capture("ffmpeg -v info -i '" + file.toStdString() + "' -map 0:a:0 -af '" +
                                     (pan.empty() ? std::string() : pan + ",") + "volumedetect' -f null - 2>&1");
    const size_t at = said.find("mean_volume: ");
    return at == std::string::npos ? std::nan("") : std::stod(said.substr(at + 13));
}

// A lavfi picture source whose frames show their own number: nine columns of 40 pixels over a
// 360-pixel width, column b white where bit b of the number is set (numbers 0 to 511). Its
// text goes after -i (quoted for a shell).
inline std::string NumberedPictures(const std::string& rate, double seconds) {
    return "color=c=black:size=360x96:rate=" + rate + ":duration=" + std::to_string(seconds) +
           ",format=gray,geq=lum='if(mod(floor(N/pow(2\\,floor(X/40)))\\,2)\\,235\\,16)',format=yuv420p";
}

// The numbers the pictures of a file show, in order (the picture is read whatever its size).
inline std::vector<int> PictureNumbers(const QString& file) {
    constexpr int w = 360, h = 8;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-vf", QString("scale=%1:%2").arg(w).arg(h), "-f",
                                       "rawvideo", "-pix_fmt", "gray", "-"});
    p.waitForFinished(120000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<int> numbers;
    for (qsizetype at = 0; at + w * h <= raw.size(); at += w * h) {
        int n = 0;
        for (int bit = 0; bit < 9; ++bit) {
            int sum = 0;
            for (int row = 0; row < h; ++row)
                sum += static_cast<unsigned char>(raw[at + row * w + bit * 40 + 20]);
            if (sum / h > 128)
                n |= 1 << bit;
        }
        numbers.push_back(n);
    }
    return numbers;
}

} // namespace clivora::test
