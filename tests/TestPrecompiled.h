// Precompiled once per test program (CLIVORA_PCH): the shared helpers every test file is given,
// Google Test, and the Qt headers most tests include.
#pragma once
#include "TestUtil.h"
#include "../src/PrecompiledWidgets.h"
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
