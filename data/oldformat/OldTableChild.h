// The part of reading an old-format table file that runs in a child process of its own,
// so that a file that makes the library crash, hang or run out of memory ends only the
// child: it opens the file with the library, checks the header against the file, checks
// a password, reads every record and writes what it found to a pipe as one message.
// Plain C++ and the library only: the child is a fork of a program that may run threads.
#pragma once

#include <string>

struct TPxlib;

// The message the child writes, little-endian throughout:
//   "VOT1", status byte, then by status:
//   Table:         i32 code page, u32 fields, per field (u8 type, i32 length, i32 decimals,
//                  u32 + bytes name), u32 records, per record and field one value
//                  (u8 kind: Null; Integer i64; Double f64; Bytes u32 + bytes)
//   Problem:       u32 + bytes, what is wrong in a few English words
//   NeedsPassword,
//   WrongPassword: i32 code page
//   and "END!" after all of it.
namespace OldTableStream {
inline constexpr char kMagic[] = "VOT1";
inline constexpr char kEnd[] = "END!";
enum TStatus : unsigned char { Table = 0, Problem = 1, NeedsPassword = 2, WrongPassword = 3 };
enum TKind : unsigned char { Null = 0, Integer = 1, Double = 2, Bytes = 3 };
}  // namespace OldTableStream

// Reads the file at Path (its memo file at MemoPath, when not null) with Library and
// writes the message to Fd. Password: the bytes of the password in the file's code page,
// or null when none was given. Returns the child's exit status (0 when the message was
// written).
int RunOldTableChild(const TPxlib& Library, int Fd, const char* Path, const char* MemoPath,
                     const std::string* Password);
