#include "vouchline/files/git_index.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vouchline {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChecksumBytes = 20;
constexpr std::size_t kIdBytes = 20;
// ctime, mtime (seconds, nanoseconds each), dev, ino, mode, uid, gid, size;
// the id; the flags.
constexpr std::size_t kEntryFixedBytes = std::size_t{10} * 4 + kIdBytes + 2;
constexpr std::uint16_t kExtendedFlag = 0x4000;
constexpr std::uint16_t kNameMask = 0x0FFF;
constexpr std::uint32_t kModeTree = 0040000;  // a sparse index's directory entry

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint16_t be16(const unsigned char* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// git's variable-length number of version 4 (each continuation adds one, so
// that every value has one spelling); nothing when it overflows or runs past
// `end`.
std::optional<std::size_t> read_varint(const unsigned char*& at, const unsigned char* end) {
  if (at >= end) return std::nullopt;
  unsigned char c = *at++;
  std::size_t value = c & 127;
  while ((c & 128) != 0) {
    if (at >= end || value >= (std::numeric_limits<std::size_t>::max() >> 8)) return std::nullopt;
    c = *at++;
    value = ((value + 1) << 7) + (c & 127);
  }
  return value;
}

}  // namespace

std::optional<GitIndex> parse_git_index(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes + kChecksumBytes) return std::nullopt;
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(data, "DIRC", 4) != 0) return std::nullopt;
  const std::uint32_t version = be32(data + 4);
  if (version < 2 || version > 4) return std::nullopt;
  const std::uint32_t count = be32(data + 8);
  const unsigned char* const end = data + bytes.size() - kChecksumBytes;
  // Every entry takes at least its fixed part and one byte of path.
  if (count > static_cast<std::size_t>(end - data) / (kEntryFixedBytes + 1)) return std::nullopt;

  GitIndex out;
  out.read = bytes;
  out.entries.reserve(count);
  std::string& built = out.built;
  const unsigned char* at = data + kHeaderBytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (static_cast<std::size_t>(end - at) < kEntryFixedBytes) return std::nullopt;
    const unsigned char* const start = at;
    GitIndexEntry e;
    e.mtime_seconds = static_cast<std::int32_t>(be32(at + 8));
    e.mtime_nanoseconds = be32(at + 12);
    e.mode = be32(at + 24);
    e.file_size = be32(at + 36);
    std::memcpy(e.id.data(), at + 40, kIdBytes);
    e.flags = be16(at + 60);
    at += kEntryFixedBytes;
    if ((e.flags & kExtendedFlag) != 0) {
      if (version < 3 || end - at < 2) return std::nullopt;
      e.flags_extended = be16(at);
      at += 2;
    }
    if (e.mode == kModeTree) return std::nullopt;
    std::size_t path_start = 0;
    std::size_t path_size = 0;
    if (version == 4) {
      // The previous path (the end of `built`) less its last `strip` bytes,
      // then this one's own.
      const std::size_t previous = out.entries.empty() ? 0 : out.entries.back().path_size;
      const auto strip = read_varint(at, end);
      if (!strip || *strip > previous) return std::nullopt;
      const auto* nul = static_cast<const unsigned char*>(std::memchr(at, 0, end - at));
      if (nul == nullptr) return std::nullopt;
      path_start = built.size();
      built.append(built, path_start - previous, previous - *strip);
      built.append(reinterpret_cast<const char*>(at), nul - at);
      path_size = built.size() - path_start;
      at = nul + 1;
      if (built.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    } else {
      const std::size_t stated = e.flags & kNameMask;
      const auto* nul = static_cast<const unsigned char*>(
          std::memchr(at, 0, std::min<std::size_t>(end - at, stated + 1)));
      if (nul == nullptr) {
        // A name of 0xFFF bytes or more has its end told by the NUL alone.
        if (stated != kNameMask) return std::nullopt;
        nul = static_cast<const unsigned char*>(std::memchr(at, 0, end - at));
        if (nul == nullptr) return std::nullopt;
      } else if (static_cast<std::size_t>(nul - at) != stated && stated != kNameMask) {
        return std::nullopt;
      }
      path_start = static_cast<std::size_t>(at - data);
      path_size = static_cast<std::size_t>(nul - at);
      // Padded with one to eight NULs to a multiple of eight bytes.
      const std::size_t length = (static_cast<std::size_t>(nul - start) + 8) & ~std::size_t{7};
      if (length > static_cast<std::size_t>(end - start)) return std::nullopt;
      at = start + length;
    }
    if (path_size == 0 || path_start > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    e.path_offset = static_cast<std::uint32_t>(path_start);
    e.path_size = static_cast<std::uint32_t>(path_size);
    // In order of path, then stage, each once: else the fuller reader sorts it out.
    if (!out.entries.empty()) {
      const GitIndexEntry& last = out.entries.back();
      const int order = out.path(e).compare(out.path(last));
      if (order < 0 || (order == 0 && e.stage() <= last.stage())) return std::nullopt;
    }
    out.entries.push_back(e);
  }

  // Extensions, up to the checksum: a signature, a length, the data.
  while (at != end) {
    if (end - at < 8) return std::nullopt;
    const std::string_view signature(reinterpret_cast<const char*>(at), 4);
    const std::uint32_t size = be32(at + 4);
    at += 8;
    if (size > static_cast<std::size_t>(end - at)) return std::nullopt;
    if (signature == "TREE") {
      out.cache_tree = std::string_view(reinterpret_cast<const char*>(at), size);
    } else if (signature == "link" || signature == "sdir" || signature[0] < 'A' ||
               signature[0] > 'Z') {
      // A split or sparse index, or one git must understand to read it.
      return std::nullopt;
    }
    at += size;
  }
  return out;
}

namespace {

// One node of the cached trees: its name, whether it holds a valid id, how
// many subtrees follow it; nothing when it does not parse.
struct TreeNode {
  std::string_view name;
  bool valid = false;
  std::size_t subtrees = 0;
  GitObjectId id{};
};

std::optional<long long> read_decimal(std::string_view& text, char stop) {
  const std::size_t at = text.find(stop);
  if (at == std::string_view::npos || at == 0 || at > 11) return std::nullopt;
  std::string_view digits = text.substr(0, at);
  text.remove_prefix(at + 1);
  const bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<TreeNode> read_node(std::string_view& text) {
  TreeNode node;
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  node.name = text.substr(0, nul);
  text.remove_prefix(nul + 1);
  const auto entries = read_decimal(text, ' ');
  const auto subtrees = read_decimal(text, '\n');
  if (!entries || !subtrees || *subtrees < 0 || *entries < -1) return std::nullopt;
  node.subtrees = static_cast<std::size_t>(*subtrees);
  node.valid = *entries >= 0;
  if (node.valid) {
    if (text.size() < kIdBytes) return std::nullopt;
    std::memcpy(node.id.data(), text.data(), kIdBytes);
    text.remove_prefix(kIdBytes);
  }
  return node;
}

}  // namespace

std::optional<GitObjectId> cached_tree_id(const GitIndex& index, std::string_view dir) {
  std::string_view text = index.cache_tree;
  auto node = read_node(text);  // the top
  if (!node || !node->name.empty()) return std::nullopt;
  while (!dir.empty()) {
    const std::size_t slash = dir.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view want = dir.substr(0, slash);
    dir.remove_prefix(slash + 1);
    // The subtrees follow their parent in order, each with all of its own.
    std::optional<TreeNode> found;
    for (std::size_t k = 0; k < node->subtrees && !found; ++k) {
      auto child = read_node(text);
      if (!child) return std::nullopt;
      if (child->name == want) {
        found = child;
        break;
      }
      // Passed over with everything below it.
      for (std::size_t left = child->subtrees; left > 0; --left) {
        auto below = read_node(text);
        if (!below) return std::nullopt;
        left += below->subtrees;
      }
    }
    if (!found) return std::nullopt;
    node = found;
  }
  if (!node->valid) return std::nullopt;
  return node->id;
}

}  // namespace vouchline
