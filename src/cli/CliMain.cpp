// clivora-cli: the program without a window.
//   clivora-cli --info FILE          the file information report as text
//   clivora-cli --probe FILE...      the probed source facts of each file
//   clivora-cli --list-profiles      one "Category/Profile" line per profile
//   clivora-cli [--profile "Category/Profile"] [--output DIR] [--threads N] [--join] [--subtitle FILE]
//               [--subtitle-charset NAME] [--clip START-END]... [--join-clips] [--edits FILE] [--dry-run]
//               [--verbose] FILE|FOLDER...
//                                    converts the files (or, with --dry-run, prints what each
//                                    task would hand to the engine); --join makes one output of all
//                                    of them, --subtitle burns FILE into the single input (read in
//                                    the --subtitle-charset NAME instead of the detected one), --clip
//                                    cuts clips out of the single input (--join-clips: into one
//                                    output), --edits takes the starting edit values from FILE
//   clivora-cli --help               the usage, on stdout
#include "app/AppPaths.h"
#include "common/SystemInfo.h"
#include "common/MainState.h"
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "engine/Logger.h"
#include "engine/OutputMuxer.h"
#include "common/BoundedRead.h"
#include "common/IniFile.h"
#include "common/TimeText.h"
#include "editing/ClipList.h"
#include "editing/EditDefaultsFile.h"
#include "prefs/Preferences.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "tasks/AddSource.h"
#include "tasks/MergeTask.h"
#include "scripts/RendererSettings.h"
#include "scripts/AvsScript.h"
#include "scripts/FindSubtitle.h"
#include "scripts/SubtitleStyleFile.h"
#include "tasks/TaskTreeModel.h"
#include "conversion/Scheduler.h"
#include "conversion/TempFiles.h"
#include "i18n/Language.h"
#include "profiles/TOutFileSet.h"
#include "tasks/FileInfoReport.h"
#include "tasks/MediaProbe.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QEventLoop>
#include <QMap>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace clivora;

namespace {

QTextStream& Out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& Err() {
    static QTextStream s(stderr);
    return s;
}

// Ctrl-C, SIGTERM and SIGHUP. Every thread has them blocked from the first line of main on, and
// a thread of their own takes them (sigwait): no handler runs in the middle of what another
// thread does. An interrupt asks the run to stop (Interrupted()), and the run normally ends by
// itself moments later, removing what it made. One that has not ended kGrace after the signal
// (a source still being opened or probed, a script or a subtitle still being read, on a thread
// that cannot be told to stop) is ended by the watching thread: the part files being written and
// the run's temporary folder are removed, "stopped" is said, and the program exits with 1 at once.
class TInterrupts {
public:
    static constexpr std::chrono::milliseconds kGrace{500};

    static TInterrupts& Instance() {
        static TInterrupts interrupts;
        return interrupts;
    }
    // Before any other thread exists, so that every thread has them blocked.
    static void Block() {
        sigset_t set = Signals();
        sigaddset(&set, WakeSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    void Start() { thread_ = std::thread([this] { Watch(); }); }
    bool Interrupted() const { return interrupted_; }
    // The run's own temporary folder, removed by an ending that cannot wait.
    void SetRunFolder(const QString& folder) {
        std::lock_guard lock(mutex_);
        runFolder_ = folder;
    }
    // The run has ended by itself; waits while an ending that cannot wait is under way (it then
    // never returns).
    void Finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable()) {
            pthread_kill(thread_.native_handle(), WakeSignal()); // out of its sigwait
            thread_.join();
        }
    }

private:
    static sigset_t Signals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        return set;
    }
    // Wakes the watching thread when the run has ended; no interrupt.
    static int WakeSignal() { return SIGRTMIN; }
    void Watch() {
        sigset_t set = Signals();
        sigaddset(&set, WakeSignal());
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0 || sig == WakeSignal()) {
                std::lock_guard lock(mutex_);
                if (finished_) return;
                continue;
            }
            interrupted_ = true;
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, kGrace, [this] { return finished_; })) return;
            // Held to the end: the run cannot finish behind this one's back.
            engine::TOutputMuxer::RemoveAllPartFiles();
            if (!runFolder_.isEmpty()) DeleteRunFolder(runFolder_);
            static const char said[] = "stopped\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
            ::_exit(1);
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    std::atomic<bool> interrupted_{false};
    QString runFolder_;
};

bool Interrupted() { return TInterrupts::Instance().Interrupted(); }

const char kUsage[] =
    "usage: clivora-cli --info FILE\n"
    "       clivora-cli --probe FILE...\n"
    "       clivora-cli --list-profiles\n"
    "       clivora-cli [--profile \"Category/Profile\"] [--output DIR] [--threads N] [--join]\n"
    "                   [--subtitle FILE] [--subtitle-charset NAME] [--clip START-END]...\n"
    "                   [--join-clips] [--edits FILE] [--dry-run] [--verbose] FILE|FOLDER...\n"
    "       clivora-cli --help\n";

// A usage error: the usage on stderr, exit code 2.
int Usage() {
    Err() << kUsage;
    Err().flush();
    return 2;
}

// Help asked for: the usage on stdout, exit code 0.
int Help() {
    Out() << kUsage;
    Out().flush();
    return 0;
}

// Qt's own messages ("QStandardPaths: XDG_RUNTIME_DIR not set ...") go to the engine log with
// FFmpeg's, not to the terminal (--verbose shows them); the program's own lines are written
// directly. A fatal one ends the program, so it is said.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    const engine::TLogLevel level = type == QtDebugMsg     ? engine::TLogLevel::llDebug
                                    : type == QtInfoMsg    ? engine::TLogLevel::llInfo
                                    : type == QtWarningMsg ? engine::TLogLevel::llWarning
                                                           : engine::TLogLevel::llError;
    engine::TFFLogger::Instance().Log(level, "Qt: " + text.toStdString());
}

// The program's folders, preferences and catalogue, as the window would find them.
struct TSetup {
    TAppPaths Paths;
    TMainState State;
    TProfileCatalogue Catalogue;
    TDefaultFolders Defaults;
    bool Ok = false;
};

TSetup LoadSetup() {
    TSetup s;
    s.Paths = ResolveAppPaths(QCoreApplication::applicationDirPath(),
                              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDir::tempPath());
    s.State.CPUThreadsCount = GetCPUCount();
    s.Defaults = GetDefaultFolders(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString prefsNote = LoadPreferences(s.Paths.PreferencesFile, s.State, s.Defaults, QDir::homePath());
    if (!prefsNote.isEmpty()) {
        Err() << "warning: " << prefsNote << '\n';
        Err().flush();
    }
    // New tasks start from the edit values the window would give them.
    GetDefualtValue(s.Paths.PreferencesFile);
    // The window's "Hide own subtitle" holds here too.
    SetRendererSettingsFile(s.Paths.DataFolder + QStringLiteral("SubtitleRenderer.ini"));
    s.State.DisableMKVInterSub = isDisableMKVInterSub();
    if (!s.Paths.Unwritable.isEmpty()) {
        Err() << "warning: cannot write to the folder " << s.Paths.Unwritable
              << "; preferences and user profiles are not saved\n";
        Err().flush();
    }
    s.Ok = s.Catalogue.Load(CataloguePath(s.Paths));
    if (!s.Ok) {
        Err() << "error: " << s.Catalogue.LastError() << '\n';
        Err().flush();
    } else if (const QString skipped = s.Catalogue.SkippedText(); !skipped.isEmpty()) {
        Err() << "warning: " << skipped << '\n';
        Err().flush();
    }
    return s;
}

// Why a file or folder given on the command line cannot be read; empty when it can.
QString UnreachableReason(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == EACCES ? QStringLiteral("permission denied") : QStringLiteral("no such file or folder");
    const int need = S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK;
    if (::access(name.constData(), need) != 0)
        return QStringLiteral("permission denied");
    return {};
}

int ListProfiles() {
    TSetup s = LoadSetup();
    if (!s.Ok)
        return 1;
    for (int c = 0; c < static_cast<int>(s.Catalogue.Categories.size()); ++c)
        for (const TProfileListItem& p : s.Catalogue.ProfilesOf(c))
            Out() << s.Catalogue.Categories[c].Caption << '/' << p.Caption << '\n';
    Out().flush();
    return s.Catalogue.Problems().isEmpty() ? 0 : 1; // a damaged catalogue was not listed whole
}

// Where the batch keeps its files: the program's temporary folder (output folders noted for
// the clean-up after a crash) and this run's own folder inside it for scripts and subtitle
// copies, so a window or another run sharing the temporary folder keeps its own.
struct TBatchFolders {
    QString Program, Temp, Scripts;
};
int Convert(TTaskTreeModel& model, TMainState& state, const TBatchFolders& folders);
int DryRun(TTaskTreeModel& model, TMainState& state, const TBatchFolders& folders);

// A --clip argument "START-END" as the clip text the trim list holds; empty when a time is not
// written as described. The time boxes read "00:00:02,000" as 2 s but normalise it to 0 s, so
// a time written otherwise is refused rather than read as some other time.
QString ClipArgument(const QString& arg) {
    const QStringList times = arg.split(u'-');
    if (times.size() != 2 || !IsStrictTimeText(times[0].trimmed()) || !IsStrictTimeText(times[1].trimmed()))
        return {};
    // ".25" is a quarter of a second, as a time box reads it, not 25 milliseconds.
    return NormalizeTimeText(times[0].trimmed()) + u'-' + NormalizeTimeText(times[1].trimmed());
}

// Why a file given with an option (not a folder) cannot be read; empty when it can. A pipe, a
// device or a folder is refused at once: opened, a pipe would wait for a writer.
QString FileArgumentProblem(const QString& path) {
    if (const QString why = UnreachableReason(path); !why.isEmpty())
        return why;
    return RegularFileProblem(path);
}

// Why a file cannot give the starting edit values; empty when it can.
QString EditsFileProblem(const QString& path) {
    if (const QString why = FileArgumentProblem(path); !why.isEmpty())
        return why;
    TIniFile ini;
    if (!ini.Load(path))
        return ini.LoadError().isEmpty() ? QStringLiteral("cannot be read") : ini.LoadError();
    if (!ini.Sections().contains(QStringLiteral("EditDefaultValue"), Qt::CaseInsensitive))
        return QStringLiteral("holds no [EditDefaultValue] section");
    return {};
}

int Batch(QStringList args) {
    QString profile, output, subtitle, edits;
    QStringList inputs, clips;
    bool dryRun = false, verbose = false, join = false, joinClips = false;
    int threads = 0, charset = -1;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QStringLiteral("--profile") && !args.isEmpty())
            profile = args.takeFirst();
        else if (a == QStringLiteral("--output") && !args.isEmpty())
            output = args.takeFirst();
        else if (a == QStringLiteral("--threads") && !args.isEmpty()) {
            bool ok = false;
            const QString n = args.takeFirst();
            threads = n.toInt(&ok);
            if (!ok || threads < 1 || threads > 20) {
                Err() << "error: --threads takes a number from 1 to 20, not \"" << n << "\"\n";
                return Usage();
            }
        } else if (a == QStringLiteral("--subtitle") && !args.isEmpty()) {
            subtitle = args.takeFirst();
            if (const QString why = FileArgumentProblem(subtitle); !why.isEmpty()) {
                Err() << "error: the subtitle " << subtitle << ": " << why << '\n';
                return Usage();
            }
        } else if (a == QStringLiteral("--subtitle-charset") && !args.isEmpty()) {
            const QString name = args.takeFirst();
            charset = SubtitleCharsetCode(name);
            if (charset < 0) {
                QStringList names;
                for (const TSubtitleCharset& c : kSubtitleCharsets)
                    names << QLatin1String(c.Name);
                Err() << "error: --subtitle-charset takes one of " << names.join(QStringLiteral(", ")) << ", not \""
                      << name << "\"\n";
                return Usage();
            }
        } else if (a == QStringLiteral("--clip") && !args.isEmpty()) {
            const QString given = args.takeFirst();
            const QString clip = ClipArgument(given);
            if (clip.isEmpty()) {
                Err() << "error: --clip takes START-END with times written hh:mm:ss.zzz (such as "
                         "00:01:05.250-00:01:10.000), not \"" << given << "\"\n";
                return Usage();
            }
            clips << clip;
        } else if (a == QStringLiteral("--edits") && !args.isEmpty()) {
            edits = args.takeFirst();
            if (const QString why = EditsFileProblem(edits); !why.isEmpty()) {
                Err() << "error: the edit values file " << edits << ": " << why << '\n';
                return Usage();
            }
        } else if (a == QStringLiteral("--join-clips"))
            joinClips = true;
        else if (a == QStringLiteral("--join"))
            join = true;
        else if (a == QStringLiteral("--dry-run"))
            dryRun = true;
        else if (a == QStringLiteral("--verbose"))
            verbose = true;
        else if (a == QStringLiteral("--help") || a == QStringLiteral("-h"))
            return Help();
        else if (a.startsWith(QStringLiteral("--")))
            return Usage();
        else
            inputs << a;
    }
    if (inputs.isEmpty())
        return Usage();
    if (joinClips && clips.size() < 2) {
        Err() << "error: --join-clips needs at least two --clip\n";
        return Usage();
    }
    if (!clips.isEmpty() && (inputs.size() != 1 || join)) {
        Err() << "error: --clip cuts clips out of one input file"
              << (join ? "; --join-clips joins them into one output\n" : "\n");
        return Usage();
    }
    TSetup s = LoadSetup();
    if (!s.Ok)
        return 1;
    if (!edits.isEmpty())
        GetDefualtValue(edits); // before any task is made: every new task starts from them
    // The profile by "Category/Profile"; without one, the profile the window would start with.
    int cat = std::min<int>(s.State.profile1, static_cast<int>(s.Catalogue.Categories.size()) - 1);
    int row = s.State.profile2;
    if (!profile.isEmpty()) {
        const QString c = profile.section(u'/', 0, 0), p = profile.section(u'/', 1);
        cat = -1;
        for (int i = 0; i < static_cast<int>(s.Catalogue.Categories.size()) && cat < 0; ++i)
            if (s.Catalogue.Categories[i].Caption.compare(c, Qt::CaseInsensitive) == 0)
                cat = i;
        row = -1;
        if (cat >= 0) {
            const auto items = s.Catalogue.ProfilesOf(cat);
            for (int i = 0; i < static_cast<int>(items.size()) && row < 0; ++i)
                if (items[i].Caption.compare(p, Qt::CaseInsensitive) == 0)
                    row = i;
        }
        if (cat < 0 || row < 0) {
            Err() << "error: no profile \"" << profile << "\" (see --list-profiles)\n";
            Err().flush();
            return 2;
        }
    }
    if (cat < 0 || row < 0 || row >= s.Catalogue.ProfileCount(cat))
        row = 0;
    if (verbose)
        engine::TFFLogger::Instance().SetEcho(engine::TLogLevel::llVerbose);
    // The output folder is made when missing, as the window makes its own at start-up: the one
    // asked for, or the default one. A folder set in the preferences that has gone is an error.
    QString makeFolder;
    if (!output.isEmpty()) {
        s.State.OutPath = WithTrailingSlash(QFileInfo(output).absoluteFilePath());
        makeFolder = s.State.OutPath;
    } else if (s.State.OutPath == s.Defaults.Output) {
        makeFolder = s.State.OutPath;
    }
    if (!makeFolder.isEmpty() && !QFileInfo(makeFolder).isDir()) {
        if (QFileInfo::exists(QDir::cleanPath(makeFolder))) {
            Err() << "error: " << QDir::cleanPath(makeFolder) << " is not a folder\n";
            Err().flush();
            return 2;
        }
        if (dryRun) {
            Out() << "would create the output folder " << makeFolder << "\n\n";
        } else if (!QDir().mkpath(makeFolder)) {
            Err() << "error: cannot create the output folder " << makeFolder << '\n';
            Err().flush();
            return 1;
        }
    } else if (!IsUsableFolder(s.State.OutPath)) {
        Err() << "error: the output folder \"" << s.State.OutPath << "\" does not exist\n";
        Err().flush();
        return 2;
    }
    if (threads > 0)
        s.State.ThreadCount = static_cast<uint8_t>(threads);
    TTaskTreeModel model(s.State);
    engine::TFFEncoder probe;
    engine::TFFDecoder decoder;
    TAddContext ctx;
    ctx.ProfileStr = s.Catalogue.sgProfile.At(cat, row);
    ctx.Profile1 = cat;
    ctx.Profile2 = row;
    ctx.Build = BuildContextFor(s.State);
    ctx.AutoLoadSubtitle = s.State.AutoLoadSubtitle;
    ctx.FindSubtitle = FindSubtitleFile; // a subtitle of the same name beside the source
    // A dry run makes no folder; adding checks each task's output against a stand-in instead.
    QTemporaryDir standIn;
    if (dryRun && !QFileInfo(s.State.OutPath).isDir())
        ctx.Build.OutPath = WithTrailingSlash(standIn.path());
    int status = 0;
    for (const QString& in : inputs) {
        const QFileInfo fi(in);
        if (const QString why = UnreachableReason(in); !why.isEmpty()) {
            Err() << in << ": " << why << '\n';
            status = 1;
            continue;
        }
        const QStringList files = fi.isDir() ? ListFolderFiles(fi.absoluteFilePath(), false)
                                             : QStringList{fi.absoluteFilePath()};
        for (const QString& file : files) {
            if (Interrupted())
                return 1; // nothing made yet; main says it was stopped
            const TAddOutcome o = AddSourceFile(file, model, probe, decoder, ctx);
            if (o.Result != TAddOutcome::Added) {
                // The engine's words mostly name the file already.
                Err() << (o.Message.contains(file) ? o.Message : file + QStringLiteral(": ") + o.Message) << '\n';
                status = 1;
                continue;
            }
        }
    }
    Out().flush();
    Err().flush();
    if (!model.HasNodes() && status == 0) {
        Err() << "nothing to convert: no media files were given\n";
        Err().flush();
        return 1;
    }
    if (!model.HasNodes())
        return status;
    if (!subtitle.isEmpty()) {
        // The subtitle belongs to one source: more than one task leaves it unclear which.
        std::vector<TTaskNode*> tasks;
        model.ForEachNode([&](TTaskNode* n) { tasks.push_back(n); });
        if (tasks.size() != 1 || !tasks.front()->Rec.OutFileSet) {
            Err() << "error: --subtitle needs exactly one input file\n";
            Err().flush();
            return 2;
        }
        TOutFileSet& S = *tasks.front()->Rec.OutFileSet;
        S.SubtitleEnabled = true;
        S.SubtitleFile = QFileInfo(subtitle).absoluteFilePath();
        S.MyExtOptions.clear(); // the script carries the chosen audio track itself
    }
    if (charset >= 0) {
        // The named character set wins over detection, for a subtitle found beside a source too.
        model.ForEachNode([&](TTaskNode* n) {
            if (n->Rec.OutFileSet) n->Rec.OutFileSet->SubtitleEncoding = static_cast<uint8_t>(charset);
        });
    }
    if (!clips.isEmpty()) {
        // The single task becomes a trim group, as confirming the trim page makes it.
        std::vector<TTaskNode*> tasks;
        model.ForEachNode([&](TTaskNode* n) { tasks.push_back(n); });
        if (tasks.size() != 1 || !tasks.front()->Rec.OutFileSet) {
            Err() << "error: --clip cuts clips out of one input file, and " << inputs.first() << " holds "
                  << tasks.size() << " media files\n";
            Err().flush();
            return 2;
        }
        TTaskNode* node = tasks.front();
        const QString why = ClipListError(clips);
        if (!why.isEmpty()) {
            Err() << "error: " << node->Rec.InputFileName << ": " << why << '\n';
            Err().flush();
            return 2;
        }
        node->Rec.InputFileNameList = clips;
        model.Tree().SetTrimItemInList(node, joinClips);
    }
    if (join) {
        // One merge task of every input, in the order given, as "Merge all files" makes it.
        TMergeContext mc;
        mc.Title = Tr(LK::Main_MergeTitle);
        mc.ProfileStr = ctx.ProfileStr;
        mc.Profile1 = cat;
        mc.Profile2 = row;
        if (!AddMergeTask(model.Tree(), MergeAllCandidates(model.Tree()), mc)) {
            Err() << "error: --join needs at least two media files\n";
            Err().flush();
            return std::max(status, 1);
        }
    }
    TBatchFolders folders;
    folders.Program = s.Paths.ProgramFolder;
    folders.Temp = s.Paths.TempFolder;
    folders.Scripts = s.Paths.TempFolder + RunFolderName(QCoreApplication::applicationPid()) + u'/';
    TInterrupts::Instance().SetRunFolder(folders.Scripts);
    if (Interrupted())
        return 1;
    if (!dryRun) {
        // What crashed or killed runs left: part files in their output folders, and their own
        // temporary folders. Only a run that converts sweeps; a dry run deletes nothing.
        DeleteLeftoverParts(s.Paths.TempFolder);
        DeleteLeftoverRunFolders(s.Paths.TempFolder);
    }
    const int result = dryRun ? DryRun(model, s.State, folders) : Convert(model, s.State, folders);
    // The run's scripts and subtitle copies go with it.
    DeleteRunFolder(folders.Scripts);
    return std::max(status, result);
}

// The scripts' memory budget of this batch, as the window computes it at Start.
int ScriptBudgetOf(TTaskTreeModel& model, const TMainState& state) {
    int scripts = 0;
    model.ForEachNode([&](TTaskNode* n) {
        if (n->Rec.Checked() && IsAVSFile(n->Rec, state))
            ++scripts;
    });
    return ScriptMemoryBudget(GetMemorySize(), scripts);
}

// What the batch would hand to the engine, from the batch's own preparation: the same order,
// resets, names and settings, with nothing opened, deleted or converted.
int DryRun(TTaskTreeModel& model, TMainState& state, const TBatchFolders& folders) {
    TScheduler scheduler(model, state);
    scheduler.ReplaceExisting = false; // as the conversion would
    scheduler.ProgramFolder = folders.Program;
    scheduler.ScriptFolder = folders.Scripts;
    state.AVSMemoryMax = ScriptBudgetOf(model, state);
    int status = 0;
    bool first = true;
    scheduler.DryRun([&](const TTaskNode& n, const TPreparedTask& p) {
        const QString source = n.Rec.OutFileSet ? n.Rec.OutFileSet->FileName : n.Rec.InputFileName;
        if (!p.Ok()) {
            Err() << source << ": Cannot convert, error: " << p.Error << '\n';
            status = 1;
            return;
        }
        if (!first)
            Out() << '\n';
        first = false;
        Out() << "input: " << p.InputFileName << '\n';
        for (const std::string& more : p.MoreInputs) // the further files of a join, in order
            Out() << "input: " << QFile::decodeName(QByteArray::fromStdString(more)) << '\n';
        Out() << "input options: " << QString::fromStdString(p.Input.Options) << '\n';
        Out() << "output: " << p.OutputFileName << '\n';
        Out() << "output options: " << QString::fromStdString(p.Output.Options) << '\n';
        if (!p.ScriptText.isEmpty()) {
            Out() << "script:\n";
            for (const QString& line : p.ScriptText.split(u'\n'))
                Out() << "  " << line << '\n';
        }
    });
    Out().flush();
    Err().flush();
    return status;
}

// The batch through the same scheduler as the window; progress on one line.
int Convert(TTaskTreeModel& model, TMainState& state, const TBatchFolders& folders) {
    TScheduler scheduler(model, state);
    // Nobody was asked: a name taken meanwhile (another run, the window) gives a numbered one.
    scheduler.ReplaceExisting = false;
    scheduler.TempFolder = folders.Temp;
    scheduler.ScriptFolder = folders.Scripts;
    scheduler.ProgramFolder = folders.Program;
    state.AVSMemoryMax = ScriptBudgetOf(model, state);
    scheduler.Timing = {10, 20, 50, 20, 50, 500}; // nobody watches the pacing here
    const bool tty = ::isatty(STDOUT_FILENO);
    QMap<TTaskNode*, QString> lines;
    auto show = [&] {
        QStringList parts;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it)
            parts << it.value();
        if (tty)
            Out() << "\r\033[K" << parts.join(QStringLiteral(" | "));
        Out().flush();
    };
    QObject::connect(&scheduler, &TScheduler::TaskProgress, [&](TTaskNode* n) {
        const TMyRec& r = n->Rec;
        const QString line = QStringLiteral("%1 %2% %3 %4")
                                 .arg(QFileInfo(r.OutputFileName).fileName())
                                 .arg(r.Progress, 0, 'f', 2)
                                 .arg(r.elespTime, r.OutputSize);
        if (r.Progress >= 100)
            lines.remove(n);
        else
            lines[n] = line;
        if (tty)
            show();
        else
            Out() << line << '\n';
        Out().flush();
    });
    QObject::connect(&scheduler, &TScheduler::TaskWarning, [&](const QString& msg) {
        if (tty)
            Out() << '\n';
        Err() << "warning: " << msg << '\n';
        Err().flush();
    });
    // An engine error is said at once, with the task's name, and not again at the end.
    qsizetype errorsSaid = 0;
    QObject::connect(&scheduler, &TScheduler::EngineError, [&](const QString& msg) {
        if (tty)
            Out() << '\n';
        const bool named = scheduler.Errors.size() > errorsSaid && scheduler.Errors.last().endsWith(msg);
        Err() << (named ? scheduler.Errors.last() : msg) << '\n';
        Err().flush();
        errorsSaid = scheduler.Errors.size();
    });
    QEventLoop loop;
    QObject::connect(&scheduler, &TScheduler::BatchEnded, &loop, &QEventLoop::quit);
    // Ctrl-C (or SIGTERM, SIGHUP: a closed terminal, a polite kill) stops the running tasks; their
    // part files go, finished outputs stay.
    QTimer watch;
    bool stopping = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Interrupted() && !stopping && scheduler.Running()) {
            stopping = true;
            scheduler.StopAll();
        }
    });
    watch.start(50);
    scheduler.StartBatch();
    loop.exec();
    if (tty)
        Out() << "\r\033[K";
    int done = 0, total = 0;
    model.ForEachNode([&](TTaskNode* n) {
        if (!n->Rec.Checked())
            return;
        ++total;
        if (n->Rec.Progress >= 100) {
            ++done;
            Out() << "done: " << n->Rec.OutputFileName << '\n';
        }
    });
    Out().flush();
    if (!scheduler.Failures.isEmpty()) {
        Err() << Tr(LK::AddFile_Error) << '\n';
        for (const QString& l : scheduler.Failures)
            Err() << l << '\n';
    }
    for (qsizetype i = errorsSaid; i < scheduler.Errors.size(); ++i)
        Err() << scheduler.Errors[i] << '\n';
    Err().flush();
    return done == total ? 0 : 1;
}

QString B(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

void PrintProbe(const TOutFileSet& S, double Length, const QStringList& AudioList) {
    QTextStream& o = Out();
    o << "IFP_FileIndex=" << S.IFP_FileIndex << '\n';
    o << "IFP_VideoWidth=" << S.IFP_VideoWidth << '\n';
    o << "IFP_VideoHeight=" << S.IFP_VideoHeight << '\n';
    o << "IFP_VideoWidth_Original=" << S.IFP_VideoWidth_Original << '\n';
    o << "IFP_VideoHeight_Original=" << S.IFP_VideoHeight_Original << '\n';
    o << "IFP_VideoBitRate=" << S.IFP_VideoBitRate << '\n';
    o << "IFP_VideoFrameRate=" << QString::number(S.IFP_VideoFrameRate, 'g', 15) << '\n';
    o << "IFP_DisplayAspectRatio=" << S.IFP_DisplayAspectRatio << '\n';
    o << "IFP_AudioSampleRate=" << S.IFP_AudioSampleRate << '\n';
    o << "IFP_InputChannels=" << S.IFP_InputChannels << '\n';
    o << "IFP_AudioBitRate=" << QString::number(S.IFP_AudioBitRate, 'g', 15) << '\n';
    o << "IFP_InputAudioCodec=" << S.IFP_InputAudioCodec << '\n';
    o << "IFP_Caption=" << S.IFP_Caption << '\n';
    o << "IFP_IsRealVideo=" << B(S.IFP_IsRealVideo) << '\n';
    o << "IFP_IsMPEGVideo=" << B(S.IFP_IsMPEGVideo) << '\n';
    o << "IFP_IsMKVVideo=" << B(S.IFP_IsMKVVideo) << '\n';
    o << "IFP_IsAVIVideo=" << B(S.IFP_IsAVIVideo) << '\n';
    o << "IFP_IsTSVideo=" << B(S.IFP_IsTSVideo) << '\n';
    o << "IFP_IsMTSVideo=" << B(S.IFP_IsMTSVideo) << '\n';
    o << "IFP_IsAsfWVP2Video=" << B(S.IFP_IsAsfWVP2Video) << '\n';
    o << "IFP_AudioTrackIndex=" << S.IFP_AudioTrackIndex << '\n';
    o << "IFP_FirstVideoStreamIndex=" << S.IFP_FirstVideoStreamIndex << '\n';
    o << "IFP_FirstAudioStreamIndex=" << S.IFP_FirstAudioStreamIndex << '\n';
    o << "IFP_IOFileDuration=" << S.IFP_IOFileDuration << '\n';
    o << "IFP_ForceFormat=" << S.IFP_ForceFormat << '\n';
    o << "IFP_ACodecIslibfaad=" << B(S.IFP_ACodecIslibfaad) << '\n';
    o << "IFP_ACodecIswmalossless=" << B(S.IFP_ACodecIswmalossless) << '\n';
    o << "IFP_AudioCount=" << S.IFP_AudioCount << '\n';
    o << "IFP_ScanType=" << S.IFP_ScanType << '\n';
    o << "IFP_Format=" << S.IFP_Format << '\n';
    o << "SubTitleCount=" << S.AVSFile.SubTitleCount << '\n';
    o << "Length=" << static_cast<qint64>(Length) << '\n';
    for (const QString& label : AudioList)
        o << "AudioList=" << label << '\n';
}

int Probe(const QStringList& files) {
    int status = 0;
    bool first = true;
    for (const QString& file : files) {
        if (Interrupted())
            break;
        if (!first)
            Out() << '\n';
        first = false;
        Out() << "file: " << file << '\n';
        engine::TFFDecoder dec;
        if (!dec.LoadFile(QFile::encodeName(file).toStdString())) {
            Out() << "error: " << QString::fromUtf8(dec.LastErrMsg().c_str()) << '\n';
            status = 1;
            continue;
        }
        TOutFileSet S;
        S.IFP_FileIndex = 4;
        ProbeSource(file, S, dec);
        const int64_t d = dec.FileStreamInfo().Duration;
        double Length = d == engine::kNoTime ? 0 : static_cast<double>(d);
        QStringList AudioList;
        ReadAudioLabels(file, dec, Length, AudioList);
        dec.CloseFile();
        PrintProbe(S, Length, AudioList);
    }
    Out().flush();
    return status;
}

int Info(const QString& file) {
    if (const QString why = RegularFileProblem(file); !why.isEmpty()) {
        Err() << "error: " << file << ": " << why << '\n';
        Err().flush();
        return 1;
    }
    Out() << ReportAsText(BuildMediaInfoReport(file));
    Out().flush();
    return 0;
}

// The program, once the interrupts are taken care of.
int Run(int argc, char* argv[]) {
    // Text overlays are drawn with the toolkit's fonts, which need a GUI application; a command
    // line tool shows no window, so it never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QtMessage); // before the application: it warns while it starts
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Clivora"));
    // The same names as the window program, so an installed copy shares its data folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Clivora"));
    // FFmpeg's own warnings belong in the engine log, not on the terminal (--verbose shows them).
    engine::TFFLogger::Instance().Install();
    // The same texts as the window: the language file beside the program.
    LoadLanguage(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Languages/En.lang")));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString mode = args.takeFirst();
    if (mode == QStringLiteral("--help") || mode == QStringLiteral("-h"))
        return Help();
    // Whatever escapes is said and ends the run like any other failure, never as an abort.
    try {
        if (mode == QStringLiteral("--info") && args.size() == 1)
            return Info(args.first());
        if (mode == QStringLiteral("--probe") && !args.isEmpty())
            return Probe(args);
        if (mode == QStringLiteral("--list-profiles") && args.isEmpty())
            return ListProfiles();
        return Batch(QStringList{mode} + args);
    } catch (const std::exception& e) {
        Err() << "error: " << QString::fromLocal8Bit(e.what()) << '\n';
        Err().flush();
        return 1;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // A file-size limit makes writes fail like a full disk instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TInterrupts::Block(); // first: every thread made from here on has them blocked
    TInterrupts& interrupts = TInterrupts::Instance();
    interrupts.Start();
    const int code = Run(argc, argv);
    interrupts.Finish();
    if (interrupts.Interrupted()) {
        Err() << "stopped\n";
        Err().flush();
        return 1;
    }
    return code;
}
