/*
 * Collects named blocks of data in memory and writes them as one TPK2 pack. AddFolder and AddFiles
 * turn paths into entry names with a leading slash and pass each file to AddFile, which loads it
 * for AddEntry; the name and size rules sit there, so they hold for entries from every source.
 * Build lays out the header, a directory of names and offsets, and then the data blocks, and Write
 * puts the result on disk. Entries keep the order they were added in, which matters for lookups. A
 * failing call returns a code and leaves its message in the error member.
 */
#include "TarrowPackWriter.h"

#include <algorithm>
#include <errno.h>
#include <filesystem>
#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace fs = std::filesystem;

namespace {

// Low byte first; bits above 16 are dropped, so the value must fit. A length of 511 becomes FF 01.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

// Reads until fread gives 0, without asking for the size first. That 0 means either the end or an
// error, which ferror tells apart; after a false result data may hold a part of the file.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& data)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    data.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// The path of file inside root with "/" separators, or "" when it is not inside.
std::string Inside(const fs::path& root, const fs::path& file)
{
    std::error_code ec;
    fs::path base = fs::weakly_canonical(root, ec);
    if (ec) return std::string();
    // A relative file is taken from root, not from the current folder. Links are resolved before
    // comparing, so a link in root that points elsewhere counts as outside, while "a/../b.txt"
    // gives "b.txt" if a is a plain folder.
    fs::path full = fs::weakly_canonical(file.is_absolute() ? file : root / file, ec);
    if (ec) return std::string();
    fs::path rel = full.lexically_relative(base);
    if (rel.empty()) return std::string();
    for (const fs::path& part : rel)
        if (part == "..") return std::string();
    return rel.generic_string();
}

}  // namespace

std::string TE_PrintableName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        // Messages passed on as C strings would end at a raw 0 byte, so it is spelled out as two
        // characters.
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

TarrowResult CTarrowPackWriter::Fail(TarrowResult code, const std::string& message)
{
    error = message;
    return code;
}

// Copies the data, so the caller's buffer may go afterwards. A refused entry leaves the collected
// ones unchanged.
TarrowResult CTarrowPackWriter::AddEntry(const std::string& name, const void* data, size_t size)
{
    if (name.empty()) return Fail(TARROW_ERR_ARGUMENT, "empty entry name");
    if (name.size() > (size_t)TARROW_PACK_MAX_NAME)
        return Fail(TARROW_ERR_ARGUMENT, "entry name longer than 511 bytes: " + name.substr(0, 64) + "...");
    if (name.find('\0') != std::string::npos)
        return Fail(TARROW_ERR_ARGUMENT, "entry name holds a 0 byte: " + TE_PrintableName(name));
    // Lookups take the first entry whose name contains the asked one. An
    // equal name is the first such entry, as no earlier one contains it.
    for (const Entry& e : entries) {
        if (e.name == name) return Fail(TARROW_ERR_ARGUMENT, "duplicate entry name: " + name);
        // After "/ui/icon.png", the name "icon.png" is refused, since a lookup would stop at the
        // first one. In the reverse order both are accepted.
        if (e.name.find(name) != std::string::npos)
            return Fail(TARROW_ERR_ARGUMENT, "entry name " + name + " would be found as the earlier entry " + e.name +
                                                 "; add it before that one");
    }
    // A null pointer is fine with size 0, which is what an empty file's vector may pass.
    if (size && !data) return Fail(TARROW_ERR_ARGUMENT, "no data for entry: " + name);
    if (size > (size_t)INT_MAX) return Fail(TARROW_ERR_FORMAT, "entry larger than 2 GiB: " + name);
    Entry e;
    e.name = name;
    if (size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        e.data.assign(bytes, bytes + size);
    }
    entries.push_back(std::move(e));
    return TARROW_OK;
}

TarrowResult CTarrowPackWriter::AddFile(const std::string& name, const std::string& path)
{
    // The file system would read the path only up to the 0.
    if (path.find('\0') != std::string::npos)
        return Fail(TARROW_ERR_ARGUMENT, "file name holds a 0 byte: " + TE_PrintableName(path));
    std::vector<uint8_t> data;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || !ReadWhole(path, data))
        return Fail(TARROW_ERR_OPEN, "cannot read file: " + path);
    return AddEntry(name, data.data(), data.size());
}

TarrowResult CTarrowPackWriter::AddFolder(const std::string& root, const std::string& skip)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return Fail(TARROW_ERR_OPEN, "not a folder: " + root);
    std::string skipRel, skipPart;
    if (!skip.empty()) {
        // Made absolute against the current folder first, because Inside would place a relative
        // path under root.
        skipRel = Inside(root, fs::absolute(skip, ec));
        // Write uses this suffix for its temporary file; when skip is the path of the pack being
        // written, neither file ends up in the pack.
        if (!skipRel.empty()) skipPart = skipRel + ".part";
    }
    std::vector<std::string> files;
    fs::recursive_directory_iterator it(root, ec), end;
    if (ec) return Fail(TARROW_ERR_OPEN, "cannot read folder: " + root);
    for (; it != end; it.increment(ec)) {
        if (ec) return Fail(TARROW_ERR_OPEN, "cannot read folder: " + root);
        if (!it->is_regular_file(ec)) continue;
        std::string rel = it->path().lexically_relative(root).generic_string();
        if (skipRel.empty() || (rel != skipRel && rel != skipPart)) files.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting gives the same files the same pack. The
    // order also meets the containment rule of AddEntry: "/a/x.png" sorts before "/x.png" and
    // contains it, so that folder is refused, while AddFiles can take "/x.png" first.
    std::sort(files.begin(), files.end());
    for (const std::string& rel : files) {
        TarrowResult r = AddFile("/" + rel, (fs::path(root) / rel).string());
        if (r != TARROW_OK) return r;
    }
    return TARROW_OK;
}

TarrowResult CTarrowPackWriter::AddFiles(const std::string& root, const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (file.find('\0') != std::string::npos)
            return Fail(TARROW_ERR_ARGUMENT, "file name holds a 0 byte: " + TE_PrintableName(file));
        // The entry name comes from the resolved path, so a file reached through a link inside
        // root is stored under the name of the link's target.
        std::string rel = Inside(root, file);
        if (rel.empty()) return Fail(TARROW_ERR_ARGUMENT, "file not inside the root folder " + root + ": " + file);
        fs::path full = fs::path(file).is_absolute() ? fs::path(file) : fs::path(root) / file;
        TarrowResult r = AddFile("/" + rel, full.string());
        if (r != TARROW_OK) return r;
    }
    return TARROW_OK;
}

TarrowResult CTarrowPackWriter::Build(std::vector<uint8_t>& out)
{
    out.clear();
    if (entries.empty()) return Fail(TARROW_ERR_EMPTY, "a pack needs at least one entry");
    // The 8 bytes are the magic and the entry count. The directory stands before the data, so its
    // full length must be known before the first offset can be written. Sums are 64-bit so they
    // cannot wrap before the limit check, and the 32-bit casts after it fit.
    uint64_t directoryEnd = 8;
    uint64_t total = 0;
    for (const Entry& e : entries) {
        directoryEnd += 2 + e.name.size() + 4;
        total += 8 + e.data.size();
    }
    total += directoryEnd;
    if (total > (uint64_t)INT_MAX) return Fail(TARROW_ERR_FORMAT, "pack larger than 2 GiB");

    out.reserve((size_t)total);
    out.insert(out.end(), { 'T', 'P', 'K', '2' });
    PutU32(out, (uint32_t)entries.size());
    uint32_t dataAt = (uint32_t)directoryEnd;
    for (const Entry& e : entries) {
        PutU16(out, (uint32_t)e.name.size());
        out.insert(out.end(), e.name.begin(), e.name.end());
        PutU32(out, dataAt);
        // With "/a" of 3 bytes and "/b" of 5, the directory ends at 24, so the offsets are 24 and
        // 24 + 8 + 3 = 35, and the pack is 48 bytes long.
        dataAt += 8 + (uint32_t)e.data.size();
    }
    for (const Entry& e : entries) {
        // Each block has these four 0 bytes before its size; EntrySize skips them by seeking to
        // offset + 4. Blocks must follow in directory order, or the offsets above would not match.
        PutU32(out, 0);
        PutU32(out, (uint32_t)e.data.size());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return TARROW_OK;
}

TarrowResult CTarrowPackWriter::Write(const std::string& path)
{
    std::vector<uint8_t> bytes;
    TarrowResult r = Build(bytes);
    if (r != TARROW_OK) return r;
    // Written beside the target and renamed, so a failed run leaves no half pack.
    std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) return Fail(TARROW_ERR_OPEN, "cannot write " + path + ": " + strerror(errno));
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing can still fail while flushing, so its result counts too, and it runs even when
    // fwrite fell short.
    ok = (fclose(f) == 0) && ok;
    // A failed write never reaches rename, so whatever stood at path before stays as it was.
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return Fail(TARROW_ERR_OPEN, "cannot write " + path);
    }
    return TARROW_OK;
}
