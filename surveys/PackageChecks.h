#pragma once
// The checks of a package before anything of it is written, and the problems they give.

#include "surveys/PackageReader.h"

#include <QString>

namespace tarven::receiving {

// A package's content failed to read while it was merged (the merge is rolled back).
struct ContentError {
    QString message;
};

// A package refused for what the merge found in it (the merge is rolled back).
struct ContentRefused {
    QString message;
};

inline PackageProblem unreadable(const QString& text) { return {PackageProblem::Kind::Unreadable, text}; }
inline PackageProblem refused(const QString& text) { return {PackageProblem::Kind::Refused, text}; }

}  // namespace tarven::receiving
