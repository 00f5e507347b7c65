-- Posting checks before the ledger takes a batch: the controller's rules ("AMT > 1000000 AND NOT (USR = 7 OR
-- USR = 12)") are tokenised, checked and put into postfix code by the shunting-yard method, then every
-- posting runs through them on a stack: a rule that holds warns, asks for approval or blocks.

local seed = 2024
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local FIELDS = { ACC = 1, CC = 2, AMT = 3, TAX = 4, DAY = 5, DOC = 6, USR = 7 }
local PREC = {
  ["+"] = 5, ["-"] = 5, ["*"] = 6, ["/"] = 6,
  ["="] = 4, ["<>"] = 4, ["<"] = 4, ["<="] = 4, [">"] = 4, [">="] = 4,
  AND = 2, OR = 1, NOT = 3, ["("] = 0,
}

local function flag(b) return b and 1 or 0 end
local BINARY = {
  ["+"] = function(a, b) return a + b end,
  ["-"] = function(a, b) return a - b end,
  ["*"] = function(a, b) return a * b end,
  ["/"] = function(a, b) if b == 0 then return 0 end return a // b end,
  ["="] = function(a, b) return flag(a == b) end,
  ["<>"] = function(a, b) return flag(a ~= b) end,
  ["<"] = function(a, b) return flag(a < b) end,
  ["<="] = function(a, b) return flag(a <= b) end,
  [">"] = function(a, b) return flag(a > b) end,
  [">="] = function(a, b) return flag(a >= b) end,
  AND = function(a, b) return flag(a ~= 0 and b ~= 0) end,
  OR = function(a, b) return flag(a ~= 0 or b ~= 0) end,
}

-- the rule in postfix order, or nil, the error and the column where it was found
local function compile(rule)
  local code, ops = {}, {}
  local expect_operand = true
  local i, n = 1, #rule
  while i <= n do
    local start, c = i, rule:sub(i, i)
    local tok, value
    if c == " " then
      i = i + 1
    elseif c:find("%d") then
      local digits = rule:match("^%d+", i)
      tok, value = "num", tonumber(digits)
      i = i + #digits
    elseif c:find("%u") then
      local word = rule:match("^%u+", i)
      i = i + #word
      if word == "AND" or word == "OR" or word == "NOT" then
        tok = word
      else
        tok, value = "field", FIELDS[word]
        if not value then return nil, "unknown name " .. word, start end
      end
    else
      local two = rule:sub(i, i + 1)
      if two == "<=" or two == "<>" or two == ">=" then
        tok = two
      elseif c:find("^[()+%-*/=<>]$") then
        tok = c
      else
        return nil, "bad character " .. c, start
      end
      i = i + #tok
    end
    if tok == "num" or tok == "field" then
      if not expect_operand then return nil, "operator expected", start end
      code[#code + 1] = { tok, value }
      expect_operand = false
    elseif tok == "(" or tok == "NOT" then
      if not expect_operand then return nil, "operator expected", start end
      ops[#ops + 1] = tok
    elseif tok == ")" then
      while #ops > 0 and ops[#ops] ~= "(" do code[#code + 1] = { table.remove(ops) } end
      if #ops == 0 then return nil, "unbalanced )", start end
      if expect_operand then return nil, "operand expected", start end
      ops[#ops] = nil
    elseif tok then
      if expect_operand then return nil, "operand expected", start end
      while #ops > 0 and PREC[ops[#ops]] >= PREC[tok] do code[#code + 1] = { table.remove(ops) } end
      ops[#ops + 1] = tok
      expect_operand = true
    end
  end
  if expect_operand then return nil, "operand expected", n + 1 end
  while #ops > 0 do
    local op = table.remove(ops)
    if op == "(" then return nil, "missing )", n + 1 end
    code[#code + 1] = { op }
  end
  return code
end

local function holds(code, posting, stack)
  local top = 0
  for _, ins in ipairs(code) do
    local op = ins[1]
    if op == "num" then
      top = top + 1
      stack[top] = ins[2]
    elseif op == "field" then
      top = top + 1
      stack[top] = posting[ins[2]]
    elseif op == "NOT" then
      stack[top] = flag(stack[top] == 0)
    else
      local b = stack[top]
      top = top - 1
      stack[top] = BINARY[op](stack[top], b)
    end
  end
  return stack[1] ~= 0
end

-- severity: 1 warns, 2 asks for an approval, 3 blocks
local RULES = {
  { "ACC >= 4000 AND ACC <= 4999 AND CC = 0", 3 },
  { "AMT > 1000000 AND NOT (USR = 7 OR USR = 12)", 2 },
  { "TAX <> 0 AND (ACC / 1000 = 1 OR ACC / 1000 = 2)", 1 },
  { "DOC = 2 AND AMT > 50000 AND DAY >= 25", 2 },
  { "ACC - ACC / 100 * 100 = 99 AND CC <> 0", 3 },
  { "(ACC >= 6000 AND ACC < 7000) AND (CC < 100 OR CC > 899", 3 },
  { "AMT * 2 > 3000000 OR (DOC = 4 AND USR > 15)", 2 },
  { "TAXX = 1", 1 },
  { "DAY > 28 AND ACC >= 8000 AND NOT DOC = 3", 1 },
  { "CC = 0 AND AMT >= 250000 AND (ACC >= 5000 AND ACC <= 6999) OR USR = 0", 3 },
  { "AMT > > 5", 1 },
  { "DOC = 1 AND TAX = 0 AND ACC >= 4000 AND AMT + 0 > 100 # OK", 1 },
  { "(USR + DAY) * 3 / 7 = DOC + 4", 1 },
}

local compiled, errors = {}, {}
local code_size = 0
for r, rule in ipairs(RULES) do
  local code, err, col = compile(rule[1])
  if code then
    compiled[#compiled + 1] = { index = r, code = code, severity = rule[2] }
    code_size = code_size + #code
  else
    errors[#errors + 1] = string.format("R%d@%d %s; ", r - 1, col, err)
  end
end

local hits = {}
for r = 1, #RULES do hits[r] = 0 end
local blocked, need_approval, warned, clean, blocked_euros = 0, 0, 0, 0, 0
local stack, posting = {}, {}

-- the batch: every posting through every rule that compiled
for _ = 1, 30000 do
  posting[1] = 1000 + random(9000)
  if random(20) == 0 then posting[1] = posting[1] // 100 * 100 + 99 end
  posting[2] = 0
  if random(4) ~= 0 then posting[2] = 100 + random(900) end
  local p = random(100)
  if p < 80 then posting[3] = 1 + random(100000)
  elseif p < 97 then posting[3] = random(1000000)
  else posting[3] = random(3000000) end
  posting[4] = random(5)
  posting[5] = 1 + random(31)
  posting[6] = 1 + random(4)
  posting[7] = random(21)
  local severe = 0
  for _, rule in ipairs(compiled) do
    if holds(rule.code, posting, stack) then
      hits[rule.index] = hits[rule.index] + 1
      if rule.severity > severe then severe = rule.severity end
    end
  end
  if severe == 0 then
    clean = clean + 1
  elseif severe == 1 then
    warned = warned + 1
  elseif severe == 2 then
    need_approval = need_approval + 1
  else
    blocked = blocked + 1
    blocked_euros = blocked_euros + posting[3] // 100
  end
end

print("rulesCompiled = " .. #compiled)
print("codeSize = " .. code_size)
print(string.format('ruleErrors = "%s"', table.concat(errors)))
print("hits = [" .. table.concat(hits, ", ") .. "]")
print("blocked = " .. blocked)
print("needApproval = " .. need_approval)
print("warned = " .. warned)
print("clean = " .. clean)
print("blockedEuros = " .. blocked_euros)
print("seed = " .. seed)
