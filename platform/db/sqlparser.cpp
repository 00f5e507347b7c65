// Lexer and recursive-descent parser of the engine's local SQL. The grammar
// rule of each parse function is in the comment above it. Strings in single
// quotes are literals; text in double quotes names a table, a column after a
// qualifier or an alias, and is a string literal elsewhere (the engine's
// rule). Keywords and names are matched without regard to case.
#include <cctype>
#include <cstdlib>

#include "platform/db/localsql_p.h"

namespace dbe::sql {

// Just the token's text is folded, so `keyword` must be given in upper case. A double-quoted token
// is a QIdent and matches no keyword, which lets quoted names spell reserved words.
bool Token::Is(std::string_view keyword) const {
  if (kind != Ident || text.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < keyword.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != keyword[i]) return false;
  return true;
}

// Must not return: the lexer and the parser's Fail have no path after it. An empty token or text
// leaves out its line of the context, and `line` counts from 1.
void QueryError(DBIResult code, const AnsiString& token, int line, std::string_view text) {
  AnsiString ctx;
  if (!token.empty()) ctx += "Token: " + token + "\n";
  ctx += "Line Number: " + std::to_string(line);
  if (!text.empty()) ctx += "\nSQL: " + AnsiString(text);
  DbiError(code, ctx);
}

namespace {

// Bytes from 0xC0 up, with 0xA8 and 0xB8, are the Russian letters of cp1251. The argument is
// unsigned because isalpha is undefined for negative values.
bool IdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0xC0 || c == 0xA8 || c == 0xB8; }
// Digits, $ and # can continue a name but not begin one, so 1A reads as the number 1 followed by
// the name A.
bool IdentChar(unsigned char c) { return IdentStart(c) || std::isdigit(c) || c == '$' || c == '#'; }

// Words that end a table reference or a select item where an alias could stand.
bool IsReserved(const Token& t) {
  // Function and type words such as COUNT, UPPER or DATE are left out on purpose of use as names:
  // ParsePrimary takes COUNT for an aggregate just when "(" follows. A new clause word that can
  // follow a table or an item belongs here, or it would be read as an alias.
  static const char* const words[] = {
      "SELECT", "FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "BY", "ON", "JOIN", "INNER", "LEFT", "RIGHT",
      "FULL", "OUTER", "CROSS", "AND", "OR", "NOT", "AS", "ASC", "DESC", "SET", "VALUES", "INTO", "LIKE", "IN",
      "IS", "BETWEEN", "NULL", "ESCAPE", "FOR", "ALL", "DISTINCT", "EXISTS"};
  for (const char* w : words)
    if (t.Is(w)) return true;
  return false;
}

// Splits the statement into tokens on demand. Its state is a view, a position and a line number,
// so a copy is a cheap bookmark; ParseItem uses one to go back. The source text must outlive the
// lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : src_(text) {}

  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    // At the end a default Token goes out, which the parser sees as Token::End. Further calls give
    // it again.
    if (pos_ >= src_.size()) return t;
    auto c = static_cast<unsigned char>(src_[pos_]);
    if (IdentStart(c)) {
      std::size_t start = pos_;
      while (pos_ < src_.size() && IdentChar(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      t.kind = Token::Ident;
      t.text = AnsiString(src_.substr(start, pos_ - start));
      return t;
    }
    // Numbers carry no sign; ParseUnary handles that. A leading point counts when a digit follows,
    // so .5 is a number while the point in T.NAME is a symbol.
    if (std::isdigit(c) || (c == '.' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
      std::size_t start = pos_;
      while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '.') {
        t.isFloat = true;
        ++pos_;
        while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
      }
      if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        // The exponent belongs to the number just when a digit follows it. In 2e5 all is one
        // float, but in 2ex the position returns to the e, giving the number 2 and the name ex.
        std::size_t save = pos_++;
        if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
        if (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) {
          t.isFloat = true;
          while (pos_ < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_]))) ++pos_;
        } else {
          pos_ = save;
        }
      }
      t.kind = Token::Number;
      t.text = AnsiString(src_.substr(start, pos_ - start));
      return t;
    }
    if (c == '\'' || c == '"') {
      t.kind = c == '\'' ? Token::String : Token::QIdent;
      t.text = Quoted(static_cast<char>(c), t.line);
      return t;
    }
    // The token's text is the name without the colon. A colon followed by none of these characters
    // falls through to the syntax error at the end.
    if (c == ':' && pos_ + 1 < src_.size() &&
        (IdentStart(static_cast<unsigned char>(src_[pos_ + 1])) || src_[pos_ + 1] == '"' ||
         std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
      ++pos_;
      t.kind = Token::Param;
      if (src_[pos_] == '"') {
        t.text = Quoted('"', t.line);
      } else {
        std::size_t start = pos_;
        while (pos_ < src_.size() && IdentChar(static_cast<unsigned char>(src_[pos_]))) ++pos_;
        t.text = AnsiString(src_.substr(start, pos_ - start));
      }
      return t;
    }
    // Two-character symbols are tried before single ones; otherwise <= would come out as < and =.
    static const char* const two[] = {"<>", "<=", ">=", "!=", "||"};
    for (const char* s : two)
      if (src_.substr(pos_, 2) == s) {
        pos_ += 2;
        t.kind = Token::Symbol;
        t.text = s;
        return t;
      }
    if (std::string_view("=<>+-*/(),.;").find(static_cast<char>(c)) != std::string_view::npos) {
      ++pos_;
      t.kind = Token::Symbol;
      t.text = AnsiString(1, static_cast<char>(c));
      return t;
    }
    QueryError(DBIERR_QRYSYNTAX, AnsiString(1, static_cast<char>(c)), line_, src_);
  }

 private:
  void SkipSpace() {
    for (;;) {
      while (pos_ < src_.size() && static_cast<unsigned char>(src_[pos_]) <= ' ') {
        if (src_[pos_] == '\n') ++line_;
        ++pos_;
      }
      // The comment stops before the newline so that the loop above counts the line. Since this
      // runs before every token, 5--3 reads as 5 alone; a double minus needs a space between.
      if (src_.substr(pos_, 2) == "--") {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
        continue;
      }
      if (src_.substr(pos_, 2) == "/*") {
        std::size_t end = src_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) QueryError(DBIERR_QRYSYNTAX, "/*", line_, src_);
        for (std::size_t i = pos_; i < end; ++i)
          if (src_[i] == '\n') ++line_;
        pos_ = end + 2;
        continue;
      }
      return;
    }
  }

  // Expects pos_ on the opening quote. A doubled quote stands for one, so 'it''s' gives it's,
  // while '' alone gives an empty text. Line breaks inside are kept and counted in line_; an
  // unclosed quote is reported at `line`, where it began.
  AnsiString Quoted(char q, int line) {
    ++pos_;
    AnsiString out;
    for (;;) {
      if (pos_ >= src_.size()) QueryError(DBIERR_QRYSYNTAX, AnsiString(1, q) + out, line, src_);
      char ch = src_[pos_++];
      if (ch == q) {
        if (pos_ < src_.size() && src_[pos_] == q) {
          out += q;
          ++pos_;
          continue;
        }
        return out;
      }
      if (ch == '\n') ++line_;
      out += ch;
    }
  }

  std::string_view src_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Each rule starts with its first token in cur_ and leaves cur_ on the first token after it. Nodes
// and selects come from the Ast and are not freed here. Precedence follows the call chain, loosest
// first: ParseExpr, ParseAnd, ParseNot, ParsePredicate, ParseAdditive, ParseTerm, ParseUnary,
// ParsePrimary.
class Parser {
 public:
  Parser(std::string_view text, Ast& ast) : text_(text), lex_(text), ast_(ast) {
    // Both tokens must be filled before any rule runs. A bad character among the first two
    // therefore stops the statement already here.
    cur_ = lex_.Next();
    next_ = lex_.Next();
  }

  // statement: (select | insert | update | delete | create | drop) [";"]
  void ParseStatement() {
    Statement& st = ast_.stmt;
    // A text of nothing but spaces and comments also ends up here, with its own code instead of a
    // syntax error.
    if (cur_.kind == Token::End) QueryError(DBIERR_QRYEMPTY, "", cur_.line, text_);
    if (cur_.Is("SELECT")) {
      st.kind = StmtKind::Select;
      st.select = ParseSelect();
    } else if (cur_.Is("INSERT")) {
      ParseInsert();
    } else if (cur_.Is("UPDATE")) {
      ParseUpdate();
    } else if (cur_.Is("DELETE")) {
      ParseDelete();
    } else if (cur_.Is("CREATE")) {
      ParseCreate();
    } else if (cur_.Is("DROP")) {
      ParseDrop();
    } else {
      Fail();
    }
    // One semicolon is allowed and nothing may follow it, so a text holds a single statement. The
    // depth is checked last because it needs the whole tree.
    if (cur_.IsSym(";")) Advance();
    if (cur_.kind != Token::End) Fail();
    CheckDepth();
  }

 private:
  [[noreturn]] void Fail(DBIResult code = DBIERR_QRYSYNTAX) {
    // The lexer has stripped quotes and colons, so they are put back to show the token much as it
    // was typed.
    AnsiString tok = cur_.kind == Token::End ? AnsiString("<end of statement>")
                     : cur_.kind == Token::String ? "'" + cur_.text + "'"
                     : cur_.kind == Token::QIdent ? "\"" + cur_.text + "\""
                     : cur_.kind == Token::Param  ? ":" + cur_.text
                                                  : cur_.text;
    QueryError(code, tok, cur_.line, text_);
  }
  void Advance() {
    cur_ = next_;
    // Once cur_ is the end token, next_ is too, and the lexer is left alone; both stay there
    // however often this is called.
    if (cur_.kind != Token::End) next_ = lex_.Next();
  }
  void Expect(std::string_view keyword) {
    if (!cur_.Is(keyword)) Fail();
    Advance();
  }
  void ExpectSym(std::string_view s) {
    if (!cur_.IsSym(s)) Fail();
    Advance();
  }
  // Takes the keyword if it is there and tells whether it was. Callers ignore the result where a
  // word is optional and changes nothing, such as OUTER or ASC.
  bool Accept(std::string_view keyword) {
    if (!cur_.Is(keyword)) return false;
    Advance();
    return true;
  }
  bool AcceptSym(std::string_view s) {
    if (!cur_.IsSym(s)) return false;
    Advance();
    return true;
  }
  // The node gets the line of the current token, so operator rules call this before Advance to
  // record the operator's own line.
  Node* New(Node::Kind k) { return ast_.NewNode(k, cur_.line); }

  // Chains of operators ("a OR b OR c ...") are read by loops but make the
  // tree as deep as they are long, and the passes after the parser walk it
  // recursively: the whole tree, subqueries included, is at most
  // kMaxQueryDepth deep (measured here without recursion).
  void CheckDepth() {
    // One of the two pointers is set. Depth grows by one from a parent to its children: for WHERE
    // a OR b OR c in an UPDATE, the outer OR is 1, the inner OR and c are 2, a and b are 3.
    struct Item {
      const Node* node;
      const Select* select;
      int depth;
    };
    std::vector<Item> stack;
    const Statement& st = ast_.stmt;
    // Absent clauses and the expression of a "*" item are null and are skipped here, so the
    // callers need no checks.
    auto push = [&stack](const Node* n, int depth) {
      if (n) stack.push_back({n, nullptr, depth});
    };
    if (st.select) stack.push_back({nullptr, st.select, 1});
    for (const auto& row : st.values)
      for (const Node* n : row) push(n, 1);
    for (const auto& set : st.sets) push(set.second, 1);
    push(st.where, 1);
    while (!stack.empty()) {
      Item it = stack.back();
      stack.pop_back();
      if (it.depth > kMaxQueryDepth)
        QueryError(DBIERR_QRYNESTING, "", it.node ? it.node->line : 1, text_);
      const int d = it.depth + 1;
      if (it.node) {
        for (const Node* a : it.node->args) push(a, d);
        if (it.node->sub) stack.push_back({nullptr, it.node->sub, d});
        continue;
      }
      for (const Core& c : it.select->cores) {
        for (const SelectItem& item : c.items) push(item.expr, d);
        for (const FromItem& f : c.from)
          for (const Join& j : f.joins) push(j.on, d);
        push(c.where, d);
        for (const Node* g : c.group) push(g, d);
        push(c.having, d);
      }
      for (const OrderItem& o : it.select->order) push(o.expr, d);
    }
  }

  // Counts one level of nesting for the scope of a recursive rule; deeper
  // than kMaxQueryNesting stops the statement with DBIERR_QRYNESTING, so
  // no statement text can exhaust the stack of the parser or of the later
  // passes over the tree.
  class Nest {
   public:
    // Rules that can call themselves hold a Nest for as long as they run. Parentheses, function
    // arguments and subqueries pass through ParseExpr or ParseSelect and are counted there.
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxQueryNesting) p_.Fail(DBIERR_QRYNESTING);
    }
    ~Nest() { --p_.depth_; }
    // A copy would lower depth_ a second time when destroyed.
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

   private:
    Parser& p_;
  };

  // A column or index name: identifier or double-quoted name.
  AnsiString Name() {
    // Reserved words are accepted, since just the token kind is checked. Where a keyword could
    // stand instead of a name, the caller must test IsReserved first.
    if (cur_.kind != Token::Ident && cur_.kind != Token::QIdent) Fail();
    AnsiString n = cur_.text;
    Advance();
    return n;
  }

  // table-name: string | quoted-name | identifier ["." identifier]
  TableName ParseTableName() {
    TableName t;
    t.line = cur_.line;
    if (cur_.kind == Token::String || cur_.kind == Token::QIdent) {
      t.name = cur_.text;
      Advance();
    } else if (cur_.kind == Token::Ident && !IsReserved(cur_)) {
      t.name = cur_.text;
      Advance();
      // An identifier after the point is joined to the name, so an unquoted file name with an
      // extension works: ORDERS.DB becomes the one name ORDERS.DB, not a qualifier and a table.
      if (cur_.IsSym(".") && next_.kind == Token::Ident) {
        Advance();
        t.name += "." + cur_.text;
        Advance();
      }
    } else {
      Fail();
    }
    if (t.name.empty()) Fail();
    return t;
  }

  // table-ref: table-name [[AS] alias]
  TableName ParseTableRef() {
    TableName t = ParseTableName();
    // After AS any name will do. Without it reserved words are excluded, or the WHERE in FROM T
    // WHERE would become the alias of T.
    if (Accept("AS")) {
      t.alias = Name();
    } else if ((cur_.kind == Token::Ident && !IsReserved(cur_)) || cur_.kind == Token::QIdent) {
      t.alias = Name();
    }
    return t;
  }

  // select: core {UNION [ALL] core} [ORDER BY order-item {"," order-item}]
  Select* ParseSelect() {
    Nest nest(*this);
    Select* s = ast_.NewSelect();
    s->cores.push_back(ParseCore());
    while (Accept("UNION")) {
      // unionAll[i] tells how cores[i] and cores[i + 1] are joined, so it is one entry shorter
      // than cores. ORDER BY is read after the last core and applies to the whole union.
      s->unionAll.push_back(Accept("ALL"));
      s->cores.push_back(ParseCore());
    }
    if (Accept("ORDER")) {
      Expect("BY");
      do {
        OrderItem o;
        o.expr = ParseExpr();
        if (Accept("DESC") || Accept("DESCENDING")) o.desc = true;
        else if (!Accept("ASC")) Accept("ASCENDING");
        s->order.push_back(o);
      } while (AcceptSym(","));
    }
    return s;
  }

  // core: SELECT [DISTINCT | ALL] item {"," item} FROM from-item {"," from-item}
  //       [WHERE expr] [GROUP BY expr {"," expr}] [HAVING expr]
  Core ParseCore() {
    // FROM is required, so SELECT 1 alone is a syntax error. ALL is the default and leaves no
    // trace in the Core; HAVING is accepted without GROUP BY.
    Expect("SELECT");
    Core c;
    if (Accept("DISTINCT")) c.distinct = true;
    else Accept("ALL");
    do c.items.push_back(ParseItem());
    while (AcceptSym(","));
    Expect("FROM");
    do c.from.push_back(ParseFromItem());
    while (AcceptSym(","));
    if (Accept("WHERE")) c.where = ParseExpr();
    if (Accept("GROUP")) {
      Expect("BY");
      do c.group.push_back(ParseExpr());
      while (AcceptSym(","));
    }
    if (Accept("HAVING")) c.having = ParseExpr();
    return c;
  }

  // item: "*" | name "." "*" | expr [[AS] alias]
  SelectItem ParseItem() {
    SelectItem it;
    if (AcceptSym("*")) {
      it.star = true;
      return it;
    }
    // Telling T.* from T.NAME takes a third token, one more than cur_ and next_ hold, so the
    // parser reads ahead and may go back.
    if ((cur_.kind == Token::Ident || cur_.kind == Token::QIdent) && next_.IsSym(".")) {
      // Look past "name." for "*".
      Token save = cur_, saveNext = next_;
      Lexer saveLex = lex_;
      Advance();
      Advance();
      if (AcceptSym("*")) {
        it.star = true;
        it.starQual = save.text;
        return it;
      }
      // All three must be restored together. The lexer already stands beyond the two tokens, and
      // resetting just the tokens would lose the ones after them.
      cur_ = save;
      next_ = saveNext;
      lex_ = saveLex;
    }
    it.expr = ParseExpr();
    if (Accept("AS")) {
      // A single-quoted alias is allowed just after AS.
      if (cur_.kind == Token::String) {
        it.alias = cur_.text;
        Advance();
      } else {
        it.alias = Name();
      }
    } else if ((cur_.kind == Token::Ident && !IsReserved(cur_)) || cur_.kind == Token::QIdent) {
      it.alias = Name();
    }
    return it;
  }

  // from-item: table-ref {join}
  // join: [INNER | LEFT [OUTER] | RIGHT [OUTER] | FULL [OUTER] | CROSS] JOIN table-ref [ON expr]
  FromItem ParseFromItem() {
    FromItem f;
    f.first = ParseTableRef();
    for (;;) {
      // Join types: 0 inner, 1 left, 2 right, 3 full, 4 cross. A bare JOIN is looked at but not
      // consumed, because Expect("JOIN") below takes it for every type; -1 means the list of joins
      // has ended.
      int type = -1;
      if (Accept("INNER")) type = 0;
      else if (Accept("LEFT")) type = 1;
      else if (Accept("RIGHT")) type = 2;
      else if (Accept("FULL")) type = 3;
      else if (Accept("CROSS")) type = 4;
      else if (cur_.Is("JOIN")) type = 0;
      if (type < 0) break;
      if (type >= 1 && type <= 3) Accept("OUTER");
      Expect("JOIN");
      Join j;
      j.type = type;
      j.table = ParseTableRef();
      // A cross join has no condition and its `on` stays unset; the other types must have one.
      if (type != 4) {
        Expect("ON");
        j.on = ParseExpr();
      }
      f.joins.push_back(j);
    }
    return f;
  }

  // expr: and-expr {OR and-expr}
  Node* ParseExpr() {
    // The loop makes chains lean left: a OR b OR c becomes (a OR b) OR c. It adds no recursion for
    // a long chain, so Nest does not see its length and CheckDepth measures it afterwards.
    Nest nest(*this);
    Node* l = ParseAnd();
    while (cur_.Is("OR")) {
      Node* n = New(Node::Binary);
      Advance();
      n->op = "OR";
      n->args = {l, ParseAnd()};
      l = n;
    }
    return l;
  }

  // and-expr: not-expr {AND not-expr}
  Node* ParseAnd() {
    Node* l = ParseNot();
    while (cur_.Is("AND")) {
      Node* n = New(Node::Binary);
      Advance();
      n->op = "AND";
      n->args = {l, ParseNot()};
      l = n;
    }
    return l;
  }

  // not-expr: NOT not-expr | predicate
  Node* ParseNot() {
    // NOT takes a whole predicate, so NOT a = b means NOT (a = b). It recurses without passing
    // through ParseExpr and therefore counts its own nesting.
    if (cur_.Is("NOT")) {
      Node* n = New(Node::Unary);
      Advance();
      n->op = "NOT";
      Nest nest(*this);
      n->args = {ParseNot()};
      return n;
    }
    return ParsePredicate();
  }

  // predicate: additive [compare-op additive | [NOT] LIKE additive [ESCAPE additive]
  //            | [NOT] BETWEEN additive AND additive | [NOT] IN "(" (select | expr {"," expr}) ")"
  //            | IS [NOT] NULL]
  Node* ParsePredicate() {
    // At most one comparison is read: in a = b = c the second = is left over and ends in a syntax
    // error. Operands are additive, so a nested condition needs parentheses.
    Node* l = ParseAdditive();
    static const char* const ops[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    for (const char* op : ops)
      if (cur_.IsSym(op)) {
        Node* n = New(Node::Binary);
        Advance();
        // != is stored as <>, leaving later passes one spelling to handle.
        n->op = std::string_view(op) == "!=" ? "<>" : op;
        n->args = {l, ParseAdditive()};
        return n;
      }
    bool neg = false;
    // NOT is taken here just when next_ shows that it belongs to LIKE, BETWEEN or IN. The result
    // is a flag on the node, not a Unary node around it.
    if (cur_.Is("NOT") && (next_.Is("LIKE") || next_.Is("BETWEEN") || next_.Is("IN"))) {
      neg = true;
      Advance();
    }
    if (cur_.Is("LIKE")) {
      Node* n = New(Node::Like);
      Advance();
      n->negate = neg;
      n->args = {l, ParseAdditive()};
      if (Accept("ESCAPE")) n->args.push_back(ParseAdditive());
      return n;
    }
    // The bounds are additive expressions, which stop at AND. That leaves the first AND for
    // BETWEEN and a later one for ParseAnd: x BETWEEN 1 AND 5 AND y = 2 splits after the 5. The
    // arguments are value, low, high.
    if (cur_.Is("BETWEEN")) {
      Node* n = New(Node::Between);
      Advance();
      n->negate = neg;
      Node* lo = ParseAdditive();
      Expect("AND");
      n->args = {l, lo, ParseAdditive()};
      return n;
    }
    if (cur_.Is("IN")) {
      // The line is kept because the node is created after the IN has been passed, when its kind
      // is known. In both forms args[0] is the tested value; a list puts its members after it, and
      // at least one is required.
      int line = cur_.line;
      Advance();
      ExpectSym("(");
      if (cur_.Is("SELECT")) {
        Node* n = ast_.NewNode(Node::InSelect, line);
        n->negate = neg;
        n->args = {l};
        n->sub = ParseSelect();
        ExpectSym(")");
        return n;
      }
      Node* n = ast_.NewNode(Node::InList, line);
      n->negate = neg;
      n->args = {l};
      do n->args.push_back(ParseAdditive());
      while (AcceptSym(","));
      ExpectSym(")");
      return n;
    }
    if (neg) Fail();
    if (cur_.Is("IS")) {
      Node* n = New(Node::IsNull);
      Advance();
      n->negate = Accept("NOT");
      Expect("NULL");
      n->args = {l};
      return n;
    }
    return l;
  }

  // additive: term {("+" | "-" | "||") term}
  Node* ParseAdditive() {
    Node* l = ParseTerm();
    // || shares the rank of + and -, so a - b || c is (a - b) || c.
    while (cur_.IsSym("+") || cur_.IsSym("-") || cur_.IsSym("||")) {
      Node* n = New(Node::Binary);
      n->op = cur_.text;
      Advance();
      n->args = {l, ParseTerm()};
      l = n;
    }
    return l;
  }

  // term: unary {("*" | "/") unary}
  Node* ParseTerm() {
    Node* l = ParseUnary();
    while (cur_.IsSym("*") || cur_.IsSym("/")) {
      Node* n = New(Node::Binary);
      n->op = cur_.text;
      Advance();
      n->args = {l, ParseUnary()};
      l = n;
    }
    return l;
  }

  // unary: ("-" | "+") unary | primary
  Node* ParseUnary() {
    // A sign becomes a Unary node over its operand; -5 is not folded into a negative number. It
    // binds tighter than * and /, so -a * b is (-a) * b. The recursion is counted, as for NOT.
    if (cur_.IsSym("-") || cur_.IsSym("+")) {
      Node* n = New(Node::Unary);
      n->op = cur_.text;
      Advance();
      Nest nest(*this);
      n->args = {ParseUnary()};
      return n;
    }
    return ParsePrimary();
  }

  // type: CHAR ["(" n ")"] | VARCHAR "(" n ")" | INTEGER | SMALLINT | FLOAT | NUMERIC ["(" p ["," s] ")"]
  //       | MONEY | DATE | TIME | TIMESTAMP | BOOLEAN | AUTOINC | BLOB [...] | MEMO | BYTES "(" n ")"
  TypeSpec ParseType() {
    TypeSpec t;
    // Reads a length, precision or scale: an unsigned whole number up to 100000. Digits beyond the
    // range of long come back from strtol as its largest value and are refused by the same check.
    auto number = [&]() -> int {
      if (cur_.kind != Token::Number || cur_.isFloat) Fail();
      long v = std::strtol(cur_.text.c_str(), nullptr, 10);
      if (v < 0 || v > 100000) Fail();
      Advance();
      return static_cast<int>(v);
    };
    if (Accept("CHAR") || Accept("CHARACTER") || Accept("VARCHAR")) {
      Accept("VARYING");
      t.type = ftString;
      // Without a length a string column holds one character.
      t.size = 1;
      if (AcceptSym("(")) {
        t.size = number();
        ExpectSym(")");
      }
    } else if (Accept("INTEGER") || Accept("INT")) {
      t.type = ftInteger;
    } else if (Accept("SMALLINT")) {
      t.type = ftSmallint;
    } else if (Accept("LARGEINT") || Accept("BIGINT")) {
      t.type = ftLargeint;
    } else if (Accept("FLOAT") || Accept("REAL")) {
      t.type = ftFloat;
      if (AcceptSym("(")) {
        // The precision of a FLOAT is checked as a number and then dropped.
        number();
        if (AcceptSym(",")) number();
        ExpectSym(")");
      }
    } else if (Accept("DOUBLE")) {
      Accept("PRECISION");
      t.type = ftFloat;
    } else if (Accept("NUMERIC") || Accept("DECIMAL")) {
      t.type = ftBCD;
      // Without arguments the precision is 15 and the scale 0. NUMERIC(5,2) gives size 5 and
      // units2 2; NUMERIC(2,5) fails, because the scale may not exceed the precision.
      t.size = 15;
      t.units2 = 0;
      if (AcceptSym("(")) {
        t.size = number();
        if (AcceptSym(",")) t.units2 = number();
        ExpectSym(")");
      }
      if (t.size < 1 || t.units2 > t.size) Fail();
    } else if (Accept("MONEY")) {
      t.type = ftCurrency;
    } else if (Accept("DATE")) {
      t.type = ftDate;
    } else if (Accept("TIME")) {
      t.type = ftTime;
    } else if (Accept("TIMESTAMP")) {
      t.type = ftDateTime;
    } else if (Accept("BOOLEAN")) {
      t.type = ftBoolean;
    } else if (Accept("AUTOINC")) {
      t.type = ftAutoInc;
    } else if (Accept("MEMO")) {
      t.type = ftMemo;
    } else if (Accept("BLOB")) {
      t.type = ftBlob;
      if (AcceptSym("(")) {
        // The first number is dropped and the second picks the type: BLOB(10,1) is a memo, 3 a
        // formatted memo, 5 a graphic, anything else a plain blob.
        number();
        if (AcceptSym(",")) {
          int sub = number();
          t.type = sub == 1 ? ftMemo : sub == 3 ? ftFmtMemo : sub == 5 ? ftGraphic : ftBlob;
        }
        ExpectSym(")");
      }
    } else if (Accept("BYTES")) {
      t.type = ftBytes;
      ExpectSym("(");
      t.size = number();
      ExpectSym(")");
    } else {
      Fail();
    }
    return t;
  }

  // primary: number | string | NULL | TRUE | FALSE | parameter | "(" expr ")" | "(" select ")"
  //          | aggregate | function | column
  Node* ParsePrimary() {
    Node* n = nullptr;
    switch (cur_.kind) {
      case Token::Number:
        n = New(cur_.isFloat ? Node::Float : Node::Int);
        n->text = cur_.text;
        if (cur_.isFloat) {
          n->f = std::strtod(cur_.text.c_str(), nullptr);
        } else {
          // strtoll sets errno on overflow but does not clear it on success. A number too large
          // for 64 bits becomes a Float: 9223372036854775808 is one above the limit, and since the
          // sign is read apart, it does so after a minus too.
          errno = 0;
          n->i = std::strtoll(cur_.text.c_str(), nullptr, 10);
          if (errno == ERANGE) {
            n->kind = Node::Float;
            n->f = std::strtod(cur_.text.c_str(), nullptr);
          }
        }
        Advance();
        return n;
      case Token::String:
        n = New(Node::Str);
        n->text = cur_.text;
        Advance();
        return n;
      case Token::Param:
        n = New(Node::Param);
        n->text = cur_.text;
        Advance();
        return n;
      case Token::QIdent:
        // A point after a double-quoted text makes it a qualifier, so "A"."B" is the column B of
        // A, while "A" alone is a string.
        if (next_.IsSym(".")) return ParseColumn();
        n = New(Node::Str);  // a double-quoted string constant
        n->text = cur_.text;
        Advance();
        return n;
      case Token::Symbol:
        if (cur_.IsSym("(")) {
          // Parentheses leave no node of their own; the inner expression is returned as it is, and
          // the tree's shape keeps the grouping.
          Advance();
          if (cur_.Is("SELECT")) {
            n = New(Node::SubSelect);
            n->sub = ParseSelect();
          } else {
            n = ParseExpr();
          }
          ExpectSym(")");
          return n;
        }
        Fail();
      case Token::Ident: break;
      default: Fail();
    }
    if (cur_.Is("NULL")) {
      Advance();
      return New(Node::Null);
    }
    if (cur_.Is("TRUE") || cur_.Is("FALSE")) {
      n = New(Node::Bool);
      n->i = cur_.Is("TRUE") ? 1 : 0;
      Advance();
      return n;
    }
    if (cur_.Is("CURRENT_DATE") || cur_.Is("CURRENT_TIME") || cur_.Is("CURRENT_TIMESTAMP")) {
      n = New(cur_.Is("CURRENT_DATE") ? Node::CurrentDate : cur_.Is("CURRENT_TIME") ? Node::CurrentTime
                                                                                    : Node::CurrentStamp);
      Advance();
      return n;
    }
    // A word without "(" is a column, even one spelled like a function: COUNT + 1 reads a column
    // COUNT. The constants above are tested earlier and cannot be unquoted column names without a
    // qualifier.
    if (!next_.IsSym("(")) {
      if (IsReserved(cur_)) Fail();
      return ParseColumn();
    }
    if (cur_.Is("COUNT") || cur_.Is("SUM") || cur_.Is("AVG") || cur_.Is("MIN") || cur_.Is("MAX")) {
      n = New(Node::Agg);
      n->op = UpperAscii(cur_.text);
      Advance();
      ExpectSym("(");
      // COUNT(*) has no arguments and sets `star`. In SUM(*) the star goes to ParseExpr, where it
      // is a syntax error.
      if (n->op == "COUNT" && AcceptSym("*")) {
        n->star = true;
      } else {
        if (Accept("DISTINCT")) n->distinct = true;
        else Accept("ALL");
        n->args = {ParseExpr()};
      }
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("UPPER") || cur_.Is("LOWER")) {
      n = New(Node::Func);
      n->op = UpperAscii(cur_.text);
      Advance();
      ExpectSym("(");
      n->args = {ParseExpr()};
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("CAST")) {
      n = New(Node::Cast);
      Advance();
      ExpectSym("(");
      n->args = {ParseExpr()};
      Expect("AS");
      n->cast = ParseType();
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("EXTRACT")) {
      n = New(Node::Extract);
      Advance();
      ExpectSym("(");
      static const char* const parts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
      // The loop ends once `part` is set. The codes 1 to 6 run in the order of SqlDatePart: DAY is
      // found at p = 2 and gives 3, the value of kPartDay.
      for (int p = 0; p < 6 && !n->part; ++p)
        if (Accept(parts[p])) n->part = p + 1;
      if (!n->part) Fail();
      Expect("FROM");
      n->args = {ParseExpr()};
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("SUBSTRING")) {
      n = New(Node::Substring);
      Advance();
      ExpectSym("(");
      n->args = {ParseExpr()};
      // Takes both SUBSTRING(s FROM 2 FOR 3) and SUBSTRING(s, 2, 3). The arguments are text, start
      // and, if given, length.
      if (Accept("FROM") || AcceptSym(",")) {
        n->args.push_back(ParseExpr());
        if (Accept("FOR") || AcceptSym(",")) n->args.push_back(ParseExpr());
      } else {
        Fail();
      }
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("TRIM")) {
      n = New(Node::Trim);
      Advance();
      ExpectSym("(");
      n->op = "BOTH";
      if (Accept("BOTH")) n->op = "BOTH";
      else if (Accept("LEADING")) n->op = "LEADING";
      else if (Accept("TRAILING")) n->op = "TRAILING";
      Node* chars = nullptr;
      // Whether the first expression is the text or the characters to trim shows when FROM follows
      // or not. TRIM(x) has one argument; TRIM(LEADING '0' FROM x) stores x first and '0' second;
      // TRIM(BOTH FROM x) names no characters.
      if (!cur_.Is("FROM")) {
        Node* first = ParseExpr();
        if (!cur_.Is("FROM")) {
          ExpectSym(")");
          n->args = {first};
          return n;
        }
        chars = first;
      }
      Expect("FROM");
      n->args = {ParseExpr()};
      if (chars) n->args.push_back(chars);
      ExpectSym(")");
      return n;
    }
    if (cur_.Is("EXISTS")) {
      n = New(Node::Exists);
      Advance();
      ExpectSym("(");
      if (!cur_.Is("SELECT")) Fail();
      n->sub = ParseSelect();
      ExpectSym(")");
      return n;
    }
    // A name before "(" that matched nothing above is an unknown function, reported as not
    // supported rather than as bad syntax.
    Fail(DBIERR_NOTSUPPORTED);
  }

  // column: name ["." name]
  Node* ParseColumn() {
    Node* n = New(Node::Column);
    n->text = Name();
    // The first name is taken for the column until a point shows that it was the qualifier; then
    // it moves to `qual`.
    if (AcceptSym(".")) {
      n->qual = n->text;
      n->text = Name();
    }
    return n;
  }

  static AnsiString UpperAscii(AnsiString s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // insert: INSERT INTO table-name ["(" name {"," name} ")"]
  //         (VALUES "(" expr {"," expr} ")" {"," "(" ... ")"} | select)
  void ParseInsert() {
    Statement& st = ast_.stmt;
    st.kind = StmtKind::Insert;
    Expect("INSERT");
    Expect("INTO");
    st.table = ParseTableName();
    // Without a column list st.columns stays empty. The number of values in a row is not compared
    // with it here.
    if (AcceptSym("(")) {
      do st.columns.push_back(Name());
      while (AcceptSym(","));
      ExpectSym(")");
    }
    if (Accept("VALUES")) {
      do {
        ExpectSym("(");
        std::vector<Node*> row;
        do row.push_back(ParseExpr());
        while (AcceptSym(","));
        ExpectSym(")");
        st.values.push_back(std::move(row));
      } while (AcceptSym(","));
    } else if (cur_.Is("SELECT")) {
      st.select = ParseSelect();
    } else {
      Fail();
    }
  }

  // update: UPDATE table-ref SET name "=" expr {"," name "=" expr} [WHERE expr]
  void ParseUpdate() {
    Statement& st = ast_.stmt;
    st.kind = StmtKind::Update;
    Expect("UPDATE");
    st.table = ParseTableRef();
    Expect("SET");
    do {
      AnsiString col = Name();
      // The qualifier is read and dropped without a check against the table or its alias: T.NAME =
      // 1 is stored as NAME.
      if (AcceptSym(".")) col = Name();  // a qualified column of the updated table
      ExpectSym("=");
      st.sets.emplace_back(col, ParseExpr());
    } while (AcceptSym(","));
    if (Accept("WHERE")) st.where = ParseExpr();
  }

  // delete: DELETE FROM table-ref [WHERE expr]
  void ParseDelete() {
    Statement& st = ast_.stmt;
    st.kind = StmtKind::Delete;
    Expect("DELETE");
    Expect("FROM");
    st.table = ParseTableRef();
    // Without WHERE the condition stays unset, which means all rows.
    if (Accept("WHERE")) st.where = ParseExpr();
  }

  // create: CREATE TABLE table-name "(" column-def {"," column-def} ["," PRIMARY KEY "(" names ")"] ")"
  //       | CREATE [UNIQUE] [ASC | DESC] INDEX name ON table-name "(" name {"," name} ")"
  void ParseCreate() {
    Statement& st = ast_.stmt;
    Expect("CREATE");
    if (Accept("TABLE")) {
      st.kind = StmtKind::CreateTable;
      st.table = ParseTableName();
      ExpectSym("(");
      do {
        // Both words are needed, so a column may still be called PRIMARY.
        if (cur_.Is("PRIMARY") && next_.Is("KEY")) {
          Advance();
          Advance();
          ExpectSym("(");
          do st.columns.push_back(Name());
          while (AcceptSym(","));
          ExpectSym(")");
          // In a do-while, continue goes to the condition, so a comma after the key is consumed
          // there and further columns may follow.
          continue;
        }
        ColumnDef d;
        d.name = Name();
        d.type = ParseType();
        if (Accept("NOT")) {
          Expect("NULL");
          d.notNull = true;
        }
        st.defs.push_back(d);
      } while (AcceptSym(","));
      ExpectSym(")");
      // A PRIMARY KEY clause alone does not make a table; at least one column must be defined.
      if (st.defs.empty()) Fail();
      return;
    }
    st.kind = StmtKind::CreateIndex;
    // UNIQUE must come before the direction. The direction belongs to the index as a whole, and
    // the columns listed later take none.
    if (Accept("UNIQUE")) st.unique = true;
    if (Accept("DESC") || Accept("DESCENDING")) st.descending = true;
    else if (!Accept("ASC")) Accept("ASCENDING");
    Expect("INDEX");
    st.indexName = Name();
    Expect("ON");
    st.table = ParseTableName();
    ExpectSym("(");
    do st.columns.push_back(Name());
    while (AcceptSym(","));
    ExpectSym(")");
  }

  // drop: DROP TABLE table-name | DROP INDEX table-name "." (name | PRIMARY)
  void ParseDrop() {
    Statement& st = ast_.stmt;
    Expect("DROP");
    if (Accept("TABLE")) {
      st.kind = StmtKind::DropTable;
      st.table = ParseTableName();
      return;
    }
    Expect("INDEX");
    st.kind = StmtKind::DropIndex;
    st.table.line = cur_.line;
    // A quoted table name is one token, points included, so exactly one index name follows it.
    // PRIMARY is kept as an ordinary index name.
    if (cur_.kind == Token::String || cur_.kind == Token::QIdent) {
      st.table.name = cur_.text;
      Advance();
      ExpectSym(".");
      st.indexName = Name();
      return;
    }
    std::vector<AnsiString> parts;
    parts.push_back(Name());
    while (AcceptSym(".")) parts.push_back(Name());
    // Unquoted, the number of parts decides: T.IDX is the index IDX of T, and T.DB.IDX the index
    // IDX of T.DB. The last part is the index in both cases.
    if (parts.size() == 2) {
      st.table.name = parts[0];
    } else if (parts.size() == 3) {
      st.table.name = parts[0] + "." + parts[1];
    } else {
      Fail();
    }
    st.indexName = parts.back();
  }

  // The whole statement, kept for error messages. Like the lexer's view, it refers to the caller's
  // text.
  std::string_view text_;
  Lexer lex_;
  Ast& ast_;
  Token cur_, next_;
  int depth_ = 0;  // current nesting, see Nest
};

}  // namespace

// Nodes hold their own copies of token texts, so `text` need not outlive the call. After an error
// `ast` may be partly filled and should not be used.
void Parse(std::string_view text, Ast& ast) {
  Parser p(text, ast);
  p.ParseStatement();
}

}  // namespace dbe::sql
