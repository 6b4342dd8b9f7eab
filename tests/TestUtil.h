#pragma once
// Small helpers shared by the test suites.
#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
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

// Text as a UTF-16LE file with a byte-order mark.
inline QByteArray Utf16(const QString& s) {
    QByteArray b("\xFF\xFE", 2);
    b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    return b;
}

// Makes a media file with the ffmpeg command: `ffmpeg -v error -y ARGS`, the output last in ARGS.
// Fails with ffmpeg's own message, so a fixture whose media could not be made says why at once
// instead of letting every test fail later on a missing file.
inline ::testing::AssertionResult MakeMedia(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"), QStringList({"-v", "error", "-y"}) + args);
    const QString command = "ffmpeg " + args.join(' ');
    if (!p.waitForStarted(30000))
        return ::testing::AssertionFailure() << command.toStdString() << ": " << p.errorString().toStdString();
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return ::testing::AssertionFailure() << command.toStdString() << ": did not end within five minutes";
    }
    const QString output = p.readAll();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return ::testing::AssertionFailure() << command.toStdString() << " (exit " << p.exitCode()
                                             << "): " << output.toStdString();
    if (args.isEmpty() || QFileInfo(args.last()).size() <= 0)
        return ::testing::AssertionFailure() << command.toStdString() << ": no output file";
    return ::testing::AssertionSuccess();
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
