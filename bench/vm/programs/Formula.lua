-- Report lines defined by formula texts over account balances ("A1220+A1300-(A4000*2)/4", "L3+L7-L2"): each text parsed and evaluated by recursive descent with integer and float values, precedence, parentheses, functions, and errors counted per kind; the balances move every period and the whole report is run again.

-- the chart of accounts, sorted by code, and each account's balance of the period
local codes, balance = {}, {}

-- the report's formula texts and the values of the lines of the current run (nil for a line in error)
local formulas = {
  "A1000+A1110+A1220",
  "SUM(A1000:A1999)",
  "L2-L1",
  "SUM(A2000:A2999)",
  "L2+L4",
  "-SUM(A4000:A4999)",
  "SUM(A5000:A5999)",
  "L6-L7",
  "L8/L6*100",
  "A6000 + A6110 + A6220 + A6300 + A6410",
  "L8-L10",
  "L11*0.25",
  "ROUND(L11-L12)",
  "A1220+A1300-(A4000*2)/4",
  "L3+L7-L2",
  "A7000/A7110",
  "ABS(A2110-A2220)/(A3000-A3110)*12",
  "MAX(L13, 0)",
  "A1200+A1300-(A4000*2)/4",
  "L25+1",
  "(L1+L2",
  "L16*2+L9",
  "ROUND(L9*10)/10",
  "SUM(A6000:A6999)-L10",
  "L24/(L10-A6000)",
  "MAX(A8000, A8110) - MIN(A8220, A8300)",
  "1.5*A3220 - 0.75*A3300 + 100",
  "L12+L27*-1",
  "A1110 * 3 % 2",
  "ROUND(L5/3) + ROUND(-L5/3)",
  "SUM(A7000:A7600)/7",
  "abs(l11) - L11",
  "L31 + L30 + L29",
  "FOO(A1000)",
  "ROUND(L12*L11/10)",
  "(A1000 + A1110) * 2 - 3 * (A1220 - (A1300 + 7)) / 2.5",
  "",
  "2/(A7220-A7220)",
}
local values = {}

-- the parser: the text being read, where it stands, the line being evaluated
local src, pos, lineNo

local function fail(kind) error(kind, 0) end

-- the next character that is not a space, "" at the end; pos is left on it
local function peek()
  pos = src:find("[^ ]", pos) or #src + 1
  return src:sub(pos, pos)
end

local function expect(c)
  if peek() ~= c then fail("syntax") end
  pos = pos + 1
end

local function readDigits()
  local digits = src:match("^%d+", pos)
  if not digits then fail("syntax") end
  pos = pos + #digits
  return tonumber(digits)
end

local function readAccountCode()
  if peek() ~= "A" then fail("syntax") end
  pos = pos + 1
  return readDigits()
end

local function number()
  local text = src:match("^%d+%.%d+", pos) or src:match("^%d+", pos)
  pos = pos + #text
  return tonumber(text)
end

local parseExpr

local function round(x)
  if math.type(x) == "integer" then return x end
  if x >= 2147483647 or x <= -2147483647 then fail("overflow") end
  if x >= 0 then return math.floor(x + 0.5) end
  return -math.floor(-x + 0.5)
end

local functions = {
  ABS = math.abs,
  ROUND = round,
  MAX = math.max,
  MIN = math.min,
}
local arity = {ABS = 1, ROUND = 1, MAX = 2, MIN = 2}

-- a name: A and L references, SUM(Afrom:Ato), or a function with its arguments in parentheses
local function name()
  local word = src:match("^%u+", pos)
  pos = pos + #word
  if word == "A" then
    local v = balance[readDigits()]
    if not v then fail("unknown account") end
    return v
  elseif word == "L" then
    local n = readDigits()
    if n < 1 or n >= lineNo or values[n] == nil then fail("bad reference") end
    return values[n]
  elseif word == "SUM" then
    expect("(")
    local first = readAccountCode()
    expect(":")
    local last = readAccountCode()
    expect(")")
    local total = 0
    for _, code in ipairs(codes) do
      if code > last then break end
      if code >= first then total = total + balance[code] end
    end
    return total
  end
  local f = functions[word]
  if not f then fail("syntax") end
  expect("(")
  local a = parseExpr()
  if arity[word] == 1 then
    expect(")")
    return f(a)
  end
  expect(",")
  local b = parseExpr()
  expect(")")
  return f(a, b)
end

local function primary()
  local c = peek()
  if c:find("%d") then return number() end
  if c:find("%u") then return name() end
  if c == "(" then
    pos = pos + 1
    local v = parseExpr()
    expect(")")
    return v
  end
  fail("syntax")
end

local function unary()
  local c = peek()
  if c == "-" then
    pos = pos + 1
    return -unary()
  elseif c == "+" then
    pos = pos + 1
    return unary()
  end
  return primary()
end

local function term()
  local v = unary()
  while true do
    local op = peek()
    if op ~= "*" and op ~= "/" then return v end
    pos = pos + 1
    local r = unary()
    if op == "*" then
      v = v * r
    else
      if r == 0 then fail("division by zero") end
      v = v / r
    end
  end
end

function parseExpr()
  local v = term()
  while true do
    local op = peek()
    if op ~= "+" and op ~= "-" then return v end
    pos = pos + 1
    local r = term()
    if op == "+" then v = v + r else v = v - r end
  end
end

local function evaluate(n)
  lineNo, src, pos = n, formulas[n]:upper(), 1
  local v = parseExpr()
  if peek() ~= "" then fail("syntax") end
  return v
end

-- the chart: a few accounts in each of the classes 1 to 8
local seed = 17
for c = 1, 8 do
  for k = 0, 2 + c * 7 % 5 do
    local code = c * 1000 + k * 100 + k % 3 * 10
    seed = (seed * 75 + 74) % 65537
    local b = seed * 61 % 3000001 - 1500000
    -- liabilities, equity and revenue carry credit balances
    if c >= 2 and c <= 4 and b > 0 then b = -b end
    codes[#codes + 1] = code
    balance[code] = b
  end
end

local periods, linesEvaluated, intResults, floatResults = 0, 0, 0, 0
local checksum, reportTotal, marginSum, marginCount = 0, 0.0, 0.0, 0
local errorCounts = {["syntax"] = 0, ["unknown account"] = 0, ["bad reference"] = 0, ["division by zero"] = 0,
  ["overflow"] = 0}
local errorMarks = {["syntax"] = "S", ["unknown account"] = "U", ["bad reference"] = "R",
  ["division by zero"] = "Z", ["overflow"] = "O"}
local lastError, errorKind, statusLine = "", "", ""

for _ = 1, 1500 do
  -- the period's postings move every balance; some accounts are empty
  for _, code in ipairs(codes) do
    seed = (seed * 75 + 74) % 65537
    local b = 0
    if seed % 13 ~= 0 then b = balance[code] + seed * 37 % 200001 - 100000 end
    if b > 2000000 then b = b - 1000000 end
    if b < -2000000 then b = b + 1000000 end
    balance[code] = b
  end
  periods = periods + 1
  local marks = {}
  for n = 1, #formulas do
    linesEvaluated = linesEvaluated + 1
    local ok, v = pcall(evaluate, n)
    if ok then
      values[n] = v
      reportTotal = reportTotal + v
      if math.type(v) == "float" then
        floatResults = floatResults + 1
        marks[n] = "F"
      else
        intResults = intResults + 1
        marks[n] = "I"
        checksum = (checksum * 31 + math.abs(v) % 10007) % 1000003
      end
    else
      values[n] = nil
      errorKind = v
      errorCounts[v] = errorCounts[v] + 1
      marks[n] = errorMarks[v]
      lastError = string.format("L%d: %s at %d", n, v, pos)
    end
  end
  statusLine = table.concat(marks)
  if math.type(values[9]) == "float" then
    marginSum = marginSum + values[9]
    marginCount = marginCount + 1
  end
end

-- floats as %.15g, a negative zero written as 0
local function g(x) return string.format("%.15g", x + 0.0) end
local function list(t, f)
  local out = {}
  for i, v in ipairs(t) do out[i] = f(v) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local balances, lineKind, lineInt, lineReal = {}, {}, {}, {}
for i, code in ipairs(codes) do balances[i] = balance[code] end
for n = 1, #formulas do
  local v = values[n]
  local kind = v == nil and 0 or math.type(v) == "integer" and 1 or 2
  lineKind[n] = kind
  lineInt[n] = kind == 1 and v or 0
  lineReal[n] = kind == 2 and v or 0.0
end

print("periods = " .. periods)
print("linesEvaluated = " .. linesEvaluated)
print("intResults = " .. intResults)
print("floatResults = " .. floatResults)
print("syntaxErrors = " .. errorCounts["syntax"])
print("unknownAccounts = " .. errorCounts["unknown account"])
print("badReferences = " .. errorCounts["bad reference"])
print("divisionsByZero = " .. errorCounts["division by zero"])
print("overflows = " .. errorCounts["overflow"])
print("checksum = " .. checksum)
print("reportTotal = " .. g(reportTotal))
print("marginSum = " .. g(marginSum))
print("marginCount = " .. marginCount)
print('lastError = "' .. lastError .. '"')
print('statusLine = "' .. statusLine .. '"')
print("accountCount = " .. #codes)
print("codes = " .. list(codes, tostring))
print("balances = " .. list(balances, tostring))
print("formulas = " .. list(formulas, function(s) return '"' .. s .. '"' end))
print("lineKind = " .. list(lineKind, tostring))
print("lineInt = " .. list(lineInt, tostring))
print("lineReal = " .. list(lineReal, g))
print('src = "' .. src .. '"')
print("pos = " .. pos)
print("lineNo = " .. lineNo)
print('errorKind = "' .. errorKind .. '"')
