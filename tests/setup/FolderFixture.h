#pragma once
// The folder boxes' test bench: a temporary folder holding a file (nothing can be created under
// it, whoever runs the tests), scripted prompts and the globals the folders are kept in.

#include "common/TestSupport.h"
#include "platform/Prompts.h"
#include "setup/FolderFormsLogic.h"
#include "shell/Globals.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tarven::test {

const QString sep = QDir::separator();

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        // A file: nothing can be created under it, whoever runs the tests.
        ASSERT_TRUE(writeAll(tmp.file("afile"), "x"));
    }

    QString existing() const { return tmp.path(); }                           // ends in a separator
    QString missing(const QString& name) const { return tmp.path() + name; }  // no separator
    QString uncreatable() const { return tmp.file("afile") + sep + "sub"; }

    bool check(FolderFormKind kind, const QString& text, QString& global) {
        return checkFolderBox(text, global, folderBoxRules(kind), prompts);
    }

    TempFolder tmp;
    ScriptedPrompts prompts;
    Globals g;
};

}  // namespace tarven::test
