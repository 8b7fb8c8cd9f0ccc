#include "app/scene/scene_text.h"

#include <vector>

namespace agv {

namespace {

using Json = nlohmann::json;

constexpr std::size_t POINTER_QUOTE_LIMIT = 3 * SCENE_QUOTE_LIMIT;

// "line 4, column 12" of byte b (both counted from 1).
std::string where(std::string_view text, std::size_t b) {
  b = std::min(b, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < b; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(b - line_start + 1);
}

// One pass over the bytes, outside strings counting brackets: the first NUL byte (which the JSON
// reader takes for the end of its input) and the first bracket past the depth limit.
bool scan_bytes(std::string_view text, Refusal& refusal) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') {
      refusal = {RefusalCode::malformed, "", "not JSON: a NUL byte at " + where(text, i)};
      return false;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > SCENE_DEPTH_LIMIT) {
        refusal = {RefusalCode::too_large, "",
                   "nested deeper than " + std::to_string(SCENE_DEPTH_LIMIT) + " arrays and objects at " +
                       where(text, i)};
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// A reference token of a JSON pointer, cut to what a message may quote.
std::string pointer_token(std::string_view key) {
  std::string token;
  for (char c : quoted_part(key)) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

// The reader's own message without what it last read (the file's bytes): "invalid literal",
// "unexpected end of input; expected '[', '{', or a literal".
std::string syntax_error(const std::string& what) {
  std::string_view m = what;
  const std::size_t dash = m.find(" - ");
  if (dash != std::string_view::npos) m.remove_prefix(dash + 3);
  const std::size_t read = m.find("; last read:");
  if (read != std::string_view::npos) m = m.substr(0, read);
  constexpr std::size_t LONGEST = 80;  // the reader's texts are shorter; a bound all the same
  return std::string(m.substr(0, LONGEST));
}

// Builds the document from the reader's events with a stack of its own (never a recursion), refusing
// a member given twice and anything after the document.
class DocumentBuilder {
 public:
  DocumentBuilder(std::string_view text, Json& root, Refusal& refusal)
      : text_(text), root_(root), refusal_(refusal) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
  bool string(std::string& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return false; }  // not in JSON text
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    Json& object = *open_.back().value;
    if (object.contains(k)) {
      // The member's pointer, its outer tokens dropped for "..." past a few dozen characters.
      std::string pointer(1, '/');
      pointer += pointer_token(k);
      for (std::size_t i = open_.size() - 1; i >= 1; --i) {
        if (pointer.size() + open_[i].token.size() + 1 > POINTER_QUOTE_LIMIT) {
          pointer.insert(0, "...");
          break;
        }
        pointer.insert(0, "/" + open_[i].token);
      }
      refusal_ = {RefusalCode::malformed, pointer, "given twice"};
      return false;
    }
    key_token_ = pointer_token(k);
    slot_ = &object[k];  // a map node: it stays where it is while the object grows
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& e) {
    if (!refusal_.message.empty()) return false;
    const std::string what = e.what();
    // A token the reader could not read is reported at the byte that spoiled it; a whole token (a
    // number too large, a value after the document) at its start.
    const bool spoiled = what.find("; last read:") != std::string::npos;
    const std::size_t at = spoiled ? position - std::min<std::size_t>(position, 1)
                                   : position - std::min(position, last_token.size());
    if (done_) {
      refusal_ = {RefusalCode::malformed, "", "not JSON: bytes after the document at " + where(text_, at)};
    } else if (e.id == 406) {
      refusal_ = {RefusalCode::malformed, "", "not JSON: number too large at " + where(text_, at)};
    } else {
      refusal_ = {RefusalCode::malformed, "", "not JSON: " + syntax_error(what) + " at " + where(text_, at)};
    }
    return false;
  }

 private:
  struct Open {
    Json* value;
    std::string token;  // its reference token in its parent
  };

  // Where the next value goes: the root, the end of the open array, or the member just named.
  Json* place(Json&& v, std::string& token) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      token = std::to_string(parent.size());
      parent.push_back(std::move(v));
      return &parent.back();
    }
    token = std::move(key_token_);
    *slot_ = std::move(v);
    return slot_;
  }

  bool put(Json&& v) {
    std::string token;
    place(std::move(v), token);
    if (open_.empty()) done_ = true;
    return true;
  }

  bool open(Json&& v) {
    if (open_.size() >= static_cast<std::size_t>(SCENE_DEPTH_LIMIT)) {  // scan_bytes stops it first
      refusal_ = {RefusalCode::too_large, "",
                  "nested deeper than " + std::to_string(SCENE_DEPTH_LIMIT) + " arrays and objects"};
      return false;
    }
    std::string token;
    Json* placed = place(std::move(v), token);
    open_.push_back(Open{placed, std::move(token)});
    return true;
  }

  bool close() {
    open_.pop_back();
    if (open_.empty()) done_ = true;
    return true;
  }

  std::string_view text_;
  Json& root_;
  Refusal& refusal_;
  std::vector<Open> open_;
  Json* slot_ = nullptr;
  std::string key_token_;
  bool done_ = false;
};

}  // namespace

std::string quoted_part(std::string_view s) {
  std::size_t n = std::min(s.size(), SCENE_QUOTE_LIMIT);
  // Not inside a UTF-8 sequence: back off continuation bytes to the sequence's lead.
  if (n < s.size()) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (n < s.size()) out += "...";
  return out;
}

bool parse_scene_text(std::string_view text, Json& out, Refusal& refusal) {
  refusal = Refusal{};
  if (!scan_bytes(text, refusal)) return false;
  out = Json();
  DocumentBuilder builder(text, out, refusal);
  if (Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true)) return true;
  if (refusal.message.empty()) refusal = {RefusalCode::malformed, "", "not JSON"};
  out = Json();
  return false;
}

}  // namespace agv
