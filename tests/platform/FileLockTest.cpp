// OS file locks: conversion between shared and exclusive on the held descriptor.
#include "common/TestSupport.h"
#include "platform/FileLock.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarven;
using namespace tarven::test;

TEST(FileLock, ConversionIsRefusedWhileAnotherHolderSharesTheLockAndTheSharedLockStays) {
    TempFolder folder;
    const QString path = folder.file("side.lck");
    FileLock a, b;
    ASSERT_TRUE(a.tryLock(path, FileLock::Mode::Shared));
    ASSERT_TRUE(b.tryLock(path, FileLock::Mode::Shared));

    EXPECT_FALSE(a.tryConvert(FileLock::Mode::Exclusive));
    EXPECT_FALSE(b.tryConvert(FileLock::Mode::Exclusive));
    // Both refused holders still hold their shared locks: nobody can take the file exclusively,
    // and once b lets go, a's shared lock is what stops a newcomer.
    ASSERT_TRUE(a.locked());
    ASSERT_TRUE(b.locked());
    FileLock c;
    EXPECT_FALSE(c.tryLock(path, FileLock::Mode::Exclusive));
    b.unlock();
    EXPECT_FALSE(c.tryLock(path, FileLock::Mode::Exclusive));
    EXPECT_TRUE(FileLock::isHeld(path));

    // Alone, a converts; an exclusive holder shuts out shared newcomers, and turning back to
    // shared lets them in again.
    ASSERT_TRUE(a.tryConvert(FileLock::Mode::Exclusive));
    EXPECT_FALSE(c.tryLock(path, FileLock::Mode::Shared));
    EXPECT_TRUE(a.tryConvert(FileLock::Mode::Exclusive));  // already so
    ASSERT_TRUE(a.tryConvert(FileLock::Mode::Shared));
    EXPECT_TRUE(c.tryLock(path, FileLock::Mode::Shared));
    EXPECT_FALSE(a.tryConvert(FileLock::Mode::Exclusive));
    EXPECT_TRUE(a.locked());

    FileLock none;
    EXPECT_FALSE(none.tryConvert(FileLock::Mode::Exclusive));
}

#ifndef _WIN32
TEST(FileLock, ANewLockFileIsOpenToOtherUsersAsTheUmaskAllows) {
    TempFolder folder;
    const QString path = folder.file("side.lck");
    const mode_t old = ::umask(0002);
    FileLock a;
    const bool ok = a.tryLock(path, FileLock::Mode::Shared);
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}
#endif

TEST(FileLock, AFileThisUserMayNotWriteIsJudgedByItsLocksAlone) {
    // Another user's lock file (here: one made read-only) is held only while someone locks it.
    TempFolder folder;
    const QString path = folder.file("LOCKED.DCT");
    FileLock holder;
    ASSERT_TRUE(holder.tryLock(path, FileLock::Mode::Exclusive));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_TRUE(FileLock::isHeld(path));
    holder.unlock();
    EXPECT_FALSE(FileLock::isHeld(path));  // left behind: stale, not held
    FileLock shared;
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(shared.tryLock(path, FileLock::Mode::Shared));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    EXPECT_TRUE(FileLock::isHeld(path));  // a shared holder counts too
    shared.unlock();
    EXPECT_FALSE(FileLock::isHeld(path));
    EXPECT_FALSE(FileLock::isHeld(folder.file("missing")));
}
