/*
 * Writes ZIP archives in memory with libzip and reads back how their entries are compressed.
 * make_zip adds the entries to an archive over a growing buffer; the bytes exist only after
 * zip_close, and read_source then copies them out. Errors from libzip are turned into exceptions
 * by fail.
 */
#include "support/zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace tarvuno::updater::testing {
namespace {

// The file type bits of a Unix mode for a symbolic link, as ZIP archives made on Unix carry them.
constexpr zip_uint32_t kUnixSymlink = 0120000;

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
  throw std::runtime_error(what + ": " + zip_error_strerror(error));
}

std::string read_source(zip_source_t* source) {
  zip_stat_t stat;
  if (zip_source_open(source) < 0) fail("open the archive", zip_source_error(source));
  if (zip_source_stat(source, &stat) < 0) fail("size the archive", zip_source_error(source));
  std::string bytes(stat.size, '\0');
  // A short read counts as a failure too, so a truncated archive is never returned.
  if (zip_source_read(source, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(stat.size)) {
    fail("read the archive", zip_source_error(source));
  }
  zip_source_close(source);
  return bytes;
}

}  // namespace

// An empty list gives 22 bytes: the 4-byte signature and 18 zero bytes. Two entries with the same
// name make the call throw, as zip_file_add does not overwrite here.
std::string make_zip(const std::vector<ZipEntry>& entries) {
  // libzip writes nothing at all for an archive without entries: this is the end record alone.
  if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) fail("create a buffer", &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) fail("create the archive", &error);
  // zip_close gives up the archive's reference to the buffer. This second reference keeps the
  // buffer alive so it can be read afterwards.
  zip_source_keep(buffer);
  for (const ZipEntry& entry : entries) {
    // libzip neither copies nor frees this memory and reads it only in zip_close, so entries must
    // stay unchanged until then.
    zip_source_t* content =
        zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_GUESS);
    if (index < 0) fail("add " + entry.name, zip_get_error(archive));
    const zip_int32_t method =
        entry.compression == ZipEntry::Compression::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) < 0) {
      fail("choose the compression of " + entry.name, zip_get_error(archive));
    }
    // Unix modes sit in the upper 16 bits of the external attributes: 0120000 | 0777 is 0xA1FF,
    // stored as 0xA1FF0000. The entry's content is the link target.
    if (entry.type == ZipEntry::Type::Symlink &&
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, (kUnixSymlink | 0777u) << 16) < 0) {
      fail("mark " + entry.name + " as a link", zip_get_error(archive));
    }
  }
  // The compressing and writing happen here, so errors in the content may only show now.
  if (zip_close(archive) < 0) fail("write the archive", zip_get_error(archive));
  std::string bytes = read_source(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

std::vector<std::string> compression_methods(const std::string& archive_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(archive_bytes.data(), archive_bytes.size(), 0, &error);
  zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
  // Covers both steps above: when the source could not be created, the archive is null as well and
  // error holds the reason.
  if (archive == nullptr) fail("open the archive", &error);
  std::vector<std::string> methods;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    methods.push_back(stat.comp_method == ZIP_CM_STORE     ? "stored"
                      : stat.comp_method == ZIP_CM_DEFLATE ? "deflated"
                                                           : "other");
  }
  // Closes without writing and releases the source along with the archive.
  zip_discard(archive);
  zip_error_fini(&error);
  return methods;
}

}  // namespace tarvuno::updater::testing
