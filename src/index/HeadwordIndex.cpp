/*
 * Reads and writes headword.idx in two forms. The filer form is "TPF0", a vaList byte, and then
 * entries made of a typed key and a typed integer group offset, ended by a vaNull byte.
 * TFilerIndexReader walks that list with one position over borrowed bytes, and every read goes
 * through Take, which raises instead of running past the end. NextView decodes the common short
 * entry inline and leaves every other entry to ReadKeyBytes and ReadInteger. The Append functions
 * write the same encoding, choosing the smallest key and integer forms. The record form is 8-byte
 * records of a zero-padded 4-byte key and a little-endian group offset.
 */
#include "index/HeadwordIndex.h"

#include <cstring>

#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// Type bytes that come before each value in the filer form; only these are read or written here.
enum TValueType : unsigned char {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6,
  vaLString = 12,
  vaWString = 18,
  vaUtf8String = 20,
};

constexpr std::string_view Signature = "TPF0";

[[noreturn]] void RaiseIndex(std::int32_t Code, std::string Message) {
  Raise<EqlHeadwordIndexException>(Code, "THeadwordIndex.Read", std::move(Message), "headword.idx",
                                   1);
}

// Code-page bytes as UTF-16; ASCII, by far the most common key, without a converter.
WideString NarrowToWide(std::string_view Bytes) {
  WideString Result(Bytes.size(), u'\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(Bytes[I]);
    // At the first byte of 0x80 or above, the partly filled result is dropped and the whole key
    // goes through AnsiToWide. Example: "abc" becomes u"abc" directly.
    if (Byte >= 0x80) return AnsiToWide(AnsiString(Bytes));
    Result[I] = Byte;
  }
  return Result;
}

bool IsAscii(std::u16string_view Text) {
  for (const char16_t C : Text) {
    if (C >= 0x80) return false;
  }
  return true;
}

}  // namespace

TFilerIndexReader::TFilerIndexReader(std::string_view Bytes) : FBytes(Bytes) {
  // The signature must be followed directly by the vaList byte, so the first entry starts at byte
  // 5.
  const char* Start = Take(Signature.size() + 1);
  if (Start == nullptr || std::string_view(Start, Signature.size()) != Signature ||
      static_cast<unsigned char>(Start[Signature.size()]) != vaList)
    RaiseIndex(ErrorCode::InvalidFormat, "headword.idx does not start a headword list");
}

const char* TFilerIndexReader::Take(std::size_t Count) {
  // Compared as a subtraction because FPos never passes the size, so a huge Count cannot wrap
  // around.
  if (Count > FBytes.size() - FPos)
    RaiseIndex(ErrorCode::InvalidOffset,
               "headword.idx ends inside an entry at byte " + std::to_string(FPos));
  const char* At = FBytes.data() + FPos;
  FPos += Count;
  return At;
}

std::optional<THeadwordIndex> TFilerIndexReader::Next() {
  const auto View = NextView();
  if (!View) return std::nullopt;
  // The key is decoded here; the offset is passed on unchecked against headword.dat.
  return THeadwordIndex{DecodeKey(*View), View->WordOffset};
}

std::optional<TFilerEntryView> TFilerIndexReader::NextView() {
  // Most entries are a short key in single bytes and an integer, read here at once; any
  // other entry, and every damaged one, goes the long way, which raises where it is.
  const std::size_t Size = FBytes.size();
  const auto* Data = reinterpret_cast<const unsigned char*>(FBytes.data());
  if (FPos + 2 <= Size && Data[FPos] == vaString) {
    const std::size_t Length = Data[FPos + 1];
    // Example: the bytes 06 03 'c' 'a' 't' 02 05 at FPos 5 give Length 3, IntegerAt 10, a one-byte
    // integer 5, and FPos 12 afterwards.
    const std::size_t IntegerAt = FPos + 2 + Length;
    // Holds only when the key bytes and the integer's type byte lie inside the data.
    if (IntegerAt < Size) {
      const unsigned char IntegerType = Data[IntegerAt];
      const std::size_t IntegerSize = IntegerType == vaInt8    ? 1
                                      : IntegerType == vaInt16 ? 2
                                      : IntegerType == vaInt32 ? 4
                                                               : 0;
      // Needs the integer's bytes after its type byte to fit as well; otherwise the slow path
      // raises with a position.
      if (IntegerSize != 0 && IntegerSize < Size - IntegerAt) {
        const char* Integer = FBytes.data() + IntegerAt + 1;
        TFilerEntryView Entry;
        Entry.KeyType = vaString;
        Entry.KeyBytes = FBytes.substr(FPos + 2, Length);
        Entry.WordOffset = IntegerSize == 1   ? static_cast<signed char>(*Integer)
                           : IntegerSize == 2 ? static_cast<std::int16_t>(ReadLE16(Integer))
                                              : ReadLE32s(Integer);
        FPos = IntegerAt + 1 + IntegerSize;
        return Entry;
      }
    }
  }
  // Take raises when no byte is left, so a list without its vaNull end is reported.
  const auto Type = static_cast<unsigned char>(*Take(1));
  if (Type == vaNull) return std::nullopt;
  // Steps back so ReadKeyBytes reads the type byte itself and records where the key started.
  --FPos;
  TFilerEntryView Entry;
  Entry.KeyBytes = ReadKeyBytes(Entry.KeyType);
  Entry.WordOffset = ReadInteger();
  return Entry;
}

std::string_view TFilerIndexReader::ReadKeyBytes(unsigned char& Type) {
  const std::size_t At = FPos;
  Type = static_cast<unsigned char>(*Take(1));
  switch (Type) {
    case vaString: {
      const auto Length = static_cast<unsigned char>(*Take(1));
      // A one-byte length, at most 255.
      return {Take(Length), Length};
    }
    case vaLString:
    case vaUtf8String: {
      const std::uint32_t Length = ReadLE32(Take(4));
      return {Take(Length), Length};
    }
    case vaWString: {
      const std::uint32_t Units = ReadLE32(Take(4));
      // Checked in code units, so the message can name the key's start and Units * 2 always fits
      // in what remains.
      if (Units > (FBytes.size() - FPos) / 2)
        RaiseIndex(ErrorCode::InvalidOffset,
                   "headword.idx ends inside a key at byte " + std::to_string(At));
      const std::size_t Length = static_cast<std::size_t>(Units) * 2;
      return {Take(Length), Length};
    }
    default:
      RaiseIndex(ErrorCode::InvalidFormat, "headword.idx holds type " + std::to_string(Type) +
                                               " where a key belongs, at byte " +
                                               std::to_string(At));
  }
}

WideString TFilerIndexReader::DecodeKey(const TFilerEntryView& Entry) {
  switch (Entry.KeyType) {
    case vaUtf8String:
      return Utf8ToWide(Entry.KeyBytes);
    case vaWString: {
      // Pairs of bytes as little-endian code units, whatever the host order.
      WideString Result(Entry.KeyBytes.size() / 2, u'\0');
      for (std::size_t I = 0; I < Result.size(); ++I)
        Result[I] = static_cast<char16_t>(ReadLE16(Entry.KeyBytes.data() + 2 * I));
      return Result;
    }
    default:
      // vaString and vaLString keys are code-page bytes.
      return NarrowToWide(Entry.KeyBytes);
  }
}

bool TFilerEntryView::IsSingleByteKey() const {
  return KeyType == vaString || KeyType == vaLString || KeyType == vaUtf8String;
}

std::int32_t TFilerIndexReader::ReadInteger() {
  const std::size_t At = FPos;
  const auto Type = static_cast<unsigned char>(*Take(1));
  switch (Type) {
    case vaInt8:
      // vaInt8 and vaInt16 values are sign-extended, matching the ranges AppendFilerEntry picks
      // them for.
      return static_cast<signed char>(*Take(1));
    case vaInt16:
      return static_cast<std::int16_t>(ReadLE16(Take(2)));
    case vaInt32:
      return ReadLE32s(Take(4));
    default:
      RaiseIndex(ErrorCode::InvalidFormat, "headword.idx holds type " + std::to_string(Type) +
                                               " where an offset belongs, at byte " +
                                               std::to_string(At));
  }
}

void AppendFilerStart(std::string& Out) {
  Out.append(Signature);
  Out.push_back(static_cast<char>(vaList));
}

void AppendFilerEntry(std::string& Out, std::u16string_view BaseWord, std::int32_t WordOffset) {
  if (IsAscii(BaseWord)) {
    // ASCII keys of up to 255 characters take vaString with a one-byte length; longer ones take
    // vaLString with a 4-byte length.
    if (BaseWord.size() <= 255) {
      Out.push_back(static_cast<char>(vaString));
      Out.push_back(static_cast<char>(BaseWord.size()));
    } else {
      Out.push_back(static_cast<char>(vaLString));
      AppendLE32(Out, static_cast<std::uint32_t>(BaseWord.size()));
    }
    // Each unit is below 0x80 here, so one byte each loses nothing.
    for (const char16_t C : BaseWord) Out.push_back(static_cast<char>(C));
  } else {
    // UTF-8 only when it is shorter and says the same (a key cut inside a surrogate pair
    // has no UTF-8 form).
    const std::string Utf8 = WideToUtf8(BaseWord);
    // Example: "é" is 2 bytes in UTF-8 and 2 in UTF-16, so it goes out as vaWString; "café" is 5
    // against 8 bytes, so it goes out as UTF-8.
    if (Utf8.size() < BaseWord.size() * 2 && Utf8ToWide(Utf8) == BaseWord) {
      Out.push_back(static_cast<char>(vaUtf8String));
      AppendLE32(Out, static_cast<std::uint32_t>(Utf8.size()));
      Out.append(Utf8);
    } else {
      Out.push_back(static_cast<char>(vaWString));
      AppendLE32(Out, static_cast<std::uint32_t>(BaseWord.size()));
      for (const char16_t C : BaseWord) {
        char Pair[2];
        WriteLE16(Pair, C);
        Out.append(Pair, 2);
      }
    }
  }
  // The smallest integer form that holds the offset: 300 does not fit vaInt8, so it is written as
  // vaInt16 with the bytes 2C 01.
  if (WordOffset >= -128 && WordOffset <= 127) {
    Out.push_back(static_cast<char>(vaInt8));
    Out.push_back(static_cast<char>(WordOffset));
  } else if (WordOffset >= -32768 && WordOffset <= 32767) {
    Out.push_back(static_cast<char>(vaInt16));
    char Bytes[2];
    WriteLE16(Bytes, static_cast<std::uint16_t>(WordOffset));
    Out.append(Bytes, 2);
  } else {
    Out.push_back(static_cast<char>(vaInt32));
    AppendLE32(Out, static_cast<std::uint32_t>(WordOffset));
  }
}

void AppendFilerEnd(std::string& Out) { Out.push_back(static_cast<char>(vaNull)); }

std::int32_t RecordGroupOffset(const char* Record) { return ReadLE32s(Record + 4); }

void RaiseBadGroupOffset(std::string_view Place, std::int32_t Offset) {
  Raise<EqlHeadwordIndexException>(ErrorCode::InvalidOffset, Place,
                                   "Unable to load headwords due to corrupt files (group offset " +
                                       std::to_string(Offset) + " outside headword.dat)",
                                   "headword.idx", 1);
}

AnsiString RecordKey(const char* Record) {
  // Example: the bytes 'a' 'b' 0 0 give the key "ab"; four nonzero bytes give all four.
  const void* Zero = std::memchr(Record, 0, IndexKeySize);
  const std::size_t Length =
      Zero == nullptr ? IndexKeySize
                      : static_cast<std::size_t>(static_cast<const char*>(Zero) - Record);
  return AnsiString(Record, Length);
}

void AppendIndexRecord(std::string& Out, const AnsiString& Key, std::int32_t GroupOffset) {
  // Zero-filled, so a key shorter than 4 bytes ends at a zero byte and RecordKey reads it back the
  // same. "abcdef" is stored as "abcd".
  char Record[IndexRecordSize] = {};
  std::memcpy(Record, Key.data(), std::min(Key.size(), IndexKeySize));
  WriteLE32(Record + 4, static_cast<std::uint32_t>(GroupOffset));
  Out.append(Record, IndexRecordSize);
}

}  // namespace quillon
