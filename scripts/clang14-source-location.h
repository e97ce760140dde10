// std::source_location for clang-tidy 14 reading the GNU C++ library's headers: the library's
// <source_location> is empty there (it needs a compiler built-in that clang gained in 15), so
// scripts/lint puts this in front of every file it checks. The compiler never sees it. (constexpr,
// not consteval: clang 14 refuses a consteval call in a default argument.)
#pragma once
#if defined(__clang__) && __clang_major__ < 15 && !defined(_GLIBCXX_SRCLOC)
#define _GLIBCXX_SRCLOC 1
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             unsigned line = __builtin_LINE(),
                                             unsigned column = __builtin_COLUMN()) noexcept {
        source_location s;
        s.file_ = file;
        s.function_ = function;
        s.line_ = line;
        s.column_ = column;
        return s;
    }
    constexpr source_location() noexcept = default;
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return column_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
    unsigned column_ = 0;
};
}  // namespace std
#endif
