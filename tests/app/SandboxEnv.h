#pragma once
// The folders a main window starts from, all inside one temporary folder, with the shipped
// catalogue copied into the program folder.
#include "app/MainFrm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline clivora::TStartupEnv SandboxEnv(const QTemporaryDir& sandbox) {
    clivora::TStartupEnv env;
    env.ProgramFolder = sandbox.filePath("prog");
    env.UserDataFolder = sandbox.filePath("data");
    env.DocumentsFolder = sandbox.filePath("docs");
    env.SystemTemp = sandbox.filePath("tmp");
    env.HomeFolder = sandbox.filePath("home");
    QDir().mkpath(env.ProgramFolder);
    QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv"), env.ProgramFolder + "/QZVCP.qzv");
    return env;
}
