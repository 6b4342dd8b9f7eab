#pragma once
// The record behind every node of the task list.
#include "profiles/TOutFileSet.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace clivora {

// Node kinds; the value is also the index of the node's icon.
enum TNodeKind : int {
    nkGroup = 0,        // reserved: never created
    nkDVDChecked = 1,   // reserved
    nkDVDUnchecked = 2, // reserved
    nkMerge = 3,
    nkFile = 4,
    nkTrim = 6,
};

enum class TCheckType { ctNone, ctCheckBox };
enum class TCheckState { csUncheckedNormal, csCheckedNormal };

// Progress codes below zero are states, not percentages.
constexpr double kProgressPreparing = -2;
constexpr double kProgressReady = -1;

// A disc title's facts; disc titles are a reserved node kind, so this stays empty for now.
struct TDVDItem {};

struct TMyRec {
    QString Caption;
    QString FileExt; // with the dot
    QString elespTime;
    QString OutputSize;
    bool Converted = false;
    int TaskID = 0;
    int64_t CurSecond = 0; // ms
    int64_t TimeBegin = 0;
    double Length = 0;      // µs
    double InputLength = 0; // µs
    double Progress = kProgressReady;
    bool Merged = false;
    bool MergedUseInCore = true;
    bool MergeHasDVDs = false;
    bool Trimed = false;
    bool UseStoped = false;
    uint8_t RetryTimes = 0;
    int ImageIndex = nkFile;
    QString Id;
    TCheckType CheckType = TCheckType::ctNone;
    TCheckState CheckState = TCheckState::csUncheckedNormal;
    int TaskIndex = -1;
    int TitleIndex = -1;
    int BakupTaskInex = -1;
    uint8_t FileType = 1; // 0 audio only, 1 video, 2 still image
    QString InputFileName;
    QString OutputFileName;
    QStringList InputFileNameList;
    std::unique_ptr<TOutFileSet> OutFileSet;
    std::unique_ptr<TDVDItem> LItem;
    int AudioIndex = -1;
    QStringList AudioList;

    bool Checked() const { return CheckState == TCheckState::csCheckedNormal; }
    bool HasCheckBox() const { return CheckType == TCheckType::ctCheckBox; }
};

} // namespace clivora
