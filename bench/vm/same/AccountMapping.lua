-- Chart-of-accounts migration: old account codes of a year's postings mapped to the new chart by rules
-- with wildcard patterns ("*" any run of characters, "?" one character), most specific rule first, the
-- first match wins. Totals per new account, overlapping rules counted, unmapped codes collected.
-- Written as the macro program is: the wildcard matcher walks pattern and code character by character
-- instead of a Lua pattern, so that the two run the same algorithm.

local seed = 4711

-- Park-Miller minimal standard generator, reduced to 0..n-1
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function money(cents)
  local sign = cents < 0 and "-" or ""
  cents = math.abs(cents)
  return string.format("%s%d.%02d", sign, cents // 100, cents % 100)
end

local newAccounts = {
  "100000 Cash", "101000 Banks", "120000 Receivables", "125000 Doubtful receivables", "140000 Input VAT",
  "190000 Other current assets", "200000 Fixed assets", "209000 Accumulated depreciation", "300000 Payables",
  "400000 Revenue", "410000 Other income", "500000 Materials", "600000 Personnel", "700000 Other expenses",
}

-- pattern and new account (index into newAccounts), in the order they were typed
local typed = {
  {"1*", 6}, {"12*", 3}, {"1000", 1}, {"10??", 2}, {"12?5", 4}, {"14??", 5}, {"2*", 7}, {"2*9", 8},
  {"2?9?", 8}, {"3*", 9}, {"3???", 9}, {"4*", 11}, {"4*00", 10}, {"40*", 10}, {"5*", 12}, {"5?1?", 14},
  {"6*", 13}, {"6*9*", 14}, {"7*", 14}, {"7*0", 13}, {"8??5", 11}, {"8*", 14}, {"9?0?", 14}, {"9*99", 6},
  {"11*", 6}, {"13??", 3}, {"15*5", 6}, {"21*", 7}, {"25?", 7}, {"33*1", 9}, {"44*", 10}, {"48??", 11},
  {"49*9", 11}, {"55*", 12}, {"59?0", 14}, {"62*", 13}, {"67?", 13}, {"71*5", 14}, {"76??", 14}, {"80*", 11},
}

local rules = {}
for i, t in ipairs(typed) do
  local glob = t[1]
  local _, stars = glob:gsub("%*", "")
  local _, marks = glob:gsub("%?", "")
  local score = (#glob - stars - marks) * 10 + marks + (stars == 0 and 5 or 0)
  rules[i] = {glob = glob, target = t[2], typed = i, score = score, hits = 0}
end
table.sort(rules, function(a, b)
  if a.score ~= b.score then return a.score > b.score end
  return a.typed < b.typed
end)
local globs = {}
for i, r in ipairs(rules) do globs[i] = r.glob end
local ruleOrder = table.concat(globs, " ")


local function globMatch(pattern, pi, code, ci)
  if pi > #pattern then return ci > #code end
  local p = pattern:sub(pi, pi)
  if p == "*" then
    if globMatch(pattern, pi + 1, code, ci) then return true end
    if ci > #code then return false end
    return globMatch(pattern, pi, code, ci + 1)
  end
  if ci > #code then return false end
  if p ~= "?" and p ~= code:sub(ci, ci) then return false end
  return globMatch(pattern, pi + 1, code, ci + 1)
end
local fiveDigitCodes = 0
local function oldCode(cls)
  if cls == 9 then return tostring(9000 + random(120)) end
  local n = cls * 1000 + random(1000)
  if random(10) == 0 then
    fiveDigitCodes = fiveDigitCodes + 1
    return tostring(n * 10 + random(10))
  end
  return tostring(n)
end

local classBounds = {8, 14, 24, 44, 60, 74, 86, 95}

local totals = {}
for i = 1, #newAccounts do totals[i] = 0 end
local postings, mapped, overlapping, unmappedPostings, unmappedCents = 0, 0, 0, 0, 0
local debitCents, creditCents = 0, 0
local unmappedSeen, unmappedList = {}, {}

for _ = 1, 36000 do
  local r = random(100)
  local cls = 9
  for c, bound in ipairs(classBounds) do
    if r < bound then cls = c; break end
  end
  local code = oldCode(cls)
  local cents = 1 + random(60000)
  if random(2) == 0 then
    debitCents = debitCents + cents
  else
    creditCents = creditCents + cents
    cents = -cents
  end
  postings = postings + 1

  local rule, matches = nil, 0
  for _, candidate in ipairs(rules) do
    if globMatch(candidate.glob, 1, code, 1) then
      rule = rule or candidate
      matches = matches + 1
    end
  end
  if matches > 1 then overlapping = overlapping + 1 end
  if rule then
    mapped = mapped + 1
    rule.hits = rule.hits + 1
    totals[rule.target] = totals[rule.target] + cents
  else
    unmappedPostings = unmappedPostings + 1
    unmappedCents = unmappedCents + cents
    if not unmappedSeen[code] then
      unmappedSeen[code] = true
      unmappedList[#unmappedList + 1] = code
    end
  end
end

local hits, neverUsed = {}, 0
for i, r in ipairs(rules) do
  hits[i] = r.hits
  if r.hits == 0 then neverUsed = neverUsed + 1 end
end

local netCheck, best = unmappedCents, 1
for i, total in ipairs(totals) do
  netCheck = netCheck + total
  if math.abs(total) > math.abs(totals[best]) then best = i end
end
netCheck = netCheck - (debitCents - creditCents)

local function quoted(list)
  local out = {}
  for i, s in ipairs(list) do out[i] = '"' .. s .. '"' end
  return "[" .. table.concat(out, ", ") .. "]"
end

local patterns, targets = {}, {}
for i, t in ipairs(typed) do
  patterns[i] = t[1]
  targets[i] = t[2] - 1
end

print("postings = " .. postings)
print("mappedPostings = " .. mapped)
print("overlapping = " .. overlapping)
print("unmappedPostings = " .. unmappedPostings)
print("unmappedCents = " .. unmappedCents)
print("distinctUnmapped = " .. #unmappedList)
print('unmappedCodes = "' .. table.concat(unmappedList, ",", 1, math.min(30, #unmappedList)) .. '"')
print('ruleOrder = "' .. ruleOrder .. '"')
print("ruleHits = [" .. table.concat(hits, ", ") .. "]")
print("rulesNeverUsed = " .. neverUsed)
print("newAccounts = " .. quoted(newAccounts))
print("newTotals = [" .. table.concat(totals, ", ") .. "]")
print("debitCents = " .. debitCents)
print("creditCents = " .. creditCents)
print("netCheck = " .. netCheck)
print('largestAccount = "' .. newAccounts[best] .. " " .. money(totals[best]) .. '"')
print("fiveDigitCodes = " .. fiveDigitCodes)
print("seed = " .. seed)
print("patterns = " .. quoted(patterns))
print("targets = [" .. table.concat(targets, ", ") .. "]")
