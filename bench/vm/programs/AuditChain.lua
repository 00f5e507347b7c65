-- Tamper-evident journal: each journal line hashed into a rolling checksum started from the previous
-- line's link, kept in batches of 200 lines; lines altered at seeded places in three rounds, and after each
-- round the batch seals are followed from the start and every link is recomputed from the stored link
-- before it to find the first broken link of each batch.

local seed = 8675309

-- Park-Miller minimal standard generator, reduced to 0..n-1
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local alphabet = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz|-.,/&"
local code = {}
for i = 1, #alphabet do code[alphabet:byte(i)] = i end

local MODULUS = 67108859   -- MODULUS * 31 + #alphabet stays below 2^31

local function link(previous, line)
  local h = previous
  for i = 1, #line do
    h = (h * 31 + (code[line:byte(i)] or 0)) % MODULUS
  end
  return h
end

local texts = {
  "Office supplies", "Rent, head office", "Sales invoice", "Supplier payment", "Payroll/March",
  "Bank charges", "Depreciation", "Travel & meals", "VAT settlement", "Customer receipt",
}

local N, BATCH, GENESIS = 15000, 200, 1000003
local lines, links = {}, {}

-- the journal as it was posted, sealed line by line
local previous = GENESIS
for i = 0, N - 1 do
  local month = 1 + i * 12 // N
  local side = random(2) == 0 and "D" or "C"
  local day = 1 + random(28)
  local account = 1000 + random(9000)
  local cents = 1 + random(500000)
  local text = texts[random(10) + 1]
  local line = string.format("2025-%02d-%02d|JV-%06d|%d|%s|%d.%02d|%s",
                             month, day, i // 5 + 1, account, side, cents // 100, cents % 100, text)
  lines[#lines + 1] = line
  previous = link(previous, line)
  links[#links + 1] = previous
end
local batches = N // BATCH
local finalSeal = links[N]

local function randomChar()
  local p = random(#alphabet) + 1
  return alphabet:sub(p, p)
end

local resealed = 0
local alter = {
  [0] = function(line, p) return line:sub(1, p - 1) .. randomChar() .. line:sub(p + 1) end,
  function(line, p) return line:sub(1, p - 1) .. line:sub(p + 1, p + 1) .. line:sub(p, p) .. line:sub(p + 2) end,
  function(line, p) return line:sub(1, p - 1) .. line:sub(p + 1) end,
  function(line) return line:sub(1, 21) .. (1000 + random(9000)) .. line:sub(26) end,
  function(line) return line .. " " end,
  function(line, p, i)
    line = line:sub(1, p - 1) .. randomChar() .. line:sub(p + 1)
    links[i] = link(i == 1 and GENESIS or links[i - 1], line)
    resealed = resealed + 1
    return line
  end,
}

local alterations, unchanged, byKind, changes = 0, 0, {0, 0, 0, 0, 0, 0}, {}
local brokenLinks, brokenBatches, firstBadSeal = {0, 0, 0}, {0, 0, 0}, {0, 0, 0}
local broken, breaks, firstBrokenLine, linkChecksum = {}, {}, "", 0

for round = 1, 3 do
  -- someone changes lines afterwards
  for _ = 1, 20 do
    local i = random(N) + 1
    local kind = random(6)
    local before = lines[i]
    local p = 1 + random(#before - 1)
    local after = alter[kind](before, p, i)
    if after == before then unchanged = unchanged + 1 end
    lines[i] = after
    alterations = alterations + 1
    byKind[kind + 1] = byKind[kind + 1] + 1
    changes[#changes + 1] = {line = i, kind = kind}
  end

  -- the seals: the chain followed from the start, checked against each batch's closing link
  local h = GENESIS
  for b = 1, batches do
    for i = (b - 1) * BATCH + 1, b * BATCH do h = link(h, lines[i]) end
    if h ~= links[b * BATCH] and firstBadSeal[round] == 0 then firstBadSeal[round] = b end
  end

  -- the links: each recomputed from the stored link before it
  breaks, firstBrokenLine = {}, ""
  for b = 1, batches do
    local first
    for i = (b - 1) * BATCH + 1, b * BATCH do
      broken[i] = link(i == 1 and GENESIS or links[i - 1], lines[i]) ~= links[i]
      if broken[i] then
        brokenLinks[round] = brokenLinks[round] + 1
        first = first or i
      end
      linkChecksum = (linkChecksum * 7 + links[i] % 1000) % 1000003
    end
    if first then
      brokenBatches[round] = brokenBatches[round] + 1
      breaks[#breaks + 1] = b .. ":" .. (first - (b - 1) * BATCH)
      if firstBrokenLine == "" then firstBrokenLine = lines[first] end
    end
  end
end

-- did the audit find every change that changed something?
local detected, missed = 0, 0
for _, change in ipairs(changes) do
  local i = change.kind == 5 and change.line + 1 or change.line
  if broken[i] then detected = detected + 1 else missed = missed + 1 end
end

print("journalLines = " .. #lines)
print("batches = " .. batches)
print("finalSeal = " .. finalSeal)
print("alterations = " .. alterations)
print("alterationsByKind = [" .. table.concat(byKind, ", ") .. "]")
print("unchangedLines = " .. unchanged)
print("resealedLines = " .. resealed)
print("brokenLinks = [" .. table.concat(brokenLinks, ", ") .. "]")
print("brokenBatches = [" .. table.concat(brokenBatches, ", ") .. "]")
print("firstBadSeal = [" .. table.concat(firstBadSeal, ", ") .. "]")
print("detected = " .. detected)
print("missed = " .. missed)
print('firstBreaks = "' .. table.concat(breaks, " ") .. '"')
print('firstBrokenLine = "' .. firstBrokenLine .. '"')
print("linkChecksum = " .. linkChecksum)
print("seed = " .. seed)
print('alphabet = "' .. alphabet .. '"')
