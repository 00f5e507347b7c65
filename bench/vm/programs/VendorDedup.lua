-- Vendor master clean-up: 12,500 vendor records, a fifth of them earlier vendors typed again with the name
-- in capitals, the legal form with points, "str." for "strasse", the phone or IBAN written another way,
-- two letters twisted, or the company moved or given a new bank account. Names, streets and phones are
-- reduced to comparison keys; candidate pairs are neighbours in name order and in address order; a pair
-- scores points for each field that agrees, and duplicates are joined into clusters (union-find).

local seed = 1009
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local FAMILIES = { "Becker", "Mueller", "Schmidt", "Wagner", "Hoffmann", "Koch", "Richter", "Klein", "Wolf",
  "Neumann", "Schwarz", "Zimmermann", "Braun", "Krueger", "Hartmann", "Lange" }
local STEMS = { "Nord", "Sued", "West", "Ost", "Alpen", "Rhein", "Elb", "Main" }
local TRADES = { "bau", "tech", "metall", "holz", "druck", "logistik", "chemie", "papier" }
local FORMS = { "GmbH", "AG", "KG", "OHG", "GmbH & Co. KG" }
local STREETS = { "Haupt", "Bahnhof", "Garten", "Schul", "Dorf", "Berg", "Wald", "Kirch", "Linden", "Muehlen",
  "Industrie", "Hafen" }
local STREET_ENDS = { "strasse", "str.", "-Strasse" }
local AREAS = { "30", "40", "89", "221", "69", "711", "211", "351" }
local PHONE_FORMATS = { "+49 %s %s", "0%s %s", "0%s/%s", "0%s-%s" }
local SKIP = { GMBH = true, AG = true, KG = true, OHG = true, CO = true }

-- The first occurrence of a piece replaced.
local function replace(s, piece, by)
  local a, b = s:find(piece, 1, true)
  if not a then return s end
  return s:sub(1, a - 1) .. by .. s:sub(b + 1)
end

local function newName()
  local family = FAMILIES[random(16) + 1]
  local stem = STEMS[random(8) + 1]
  stem = stem .. TRADES[random(8) + 1]
  return family .. " " .. stem .. " " .. FORMS[random(5) + 1]
end

local function newStreet()
  local s = STREETS[random(12) + 1]
  return s .. STREET_ENDS[random(3) + 1]
end

local function newPhone()
  local code = AREAS[random(8) + 1]
  local number = 100000 + random(9900000)
  return PHONE_FORMATS[random(4) + 1]:format(code, number)
end

local function newIban()
  local bank = 10000000 + random(89999999)
  local account = 1000000000 + random(999999999)
  return string.format("DE%d%d%d", 10 + (bank % 89 + account % 89) % 89, bank, account)
end

-- Capitals only, punctuation as blanks, the legal form and single letters left out, words joined.
local function nameKey(name)
  local words = {}
  for w in name:upper():gsub("[%.,%-&/]", " "):gmatch("%S+") do
    if #w > 1 and not SKIP[w] then words[#words + 1] = w end
  end
  return table.concat(words)
end

local function streetKey(street)
  return (replace(street:upper(), "STRASSE", "STR"):gsub("[%.%-]", ""))
end

-- Digits only, the country code written as a leading zero.
local function phoneKey(phone)
  local key = phone:gsub("%D", "")
  if key:sub(1, 2) == "49" then key = "0" .. key:sub(3) end
  return key
end

local records = {}
local planted = 0
for i = 0, 12499 do
  local rec
  local r = random(5)
  if i < 500 or r ~= 0 then
    -- a vendor of its own
    rec = {}
    rec.name = newName()
    rec.street = newStreet()
    rec.house = 1 + random(120)
    rec.pc = random(700)
    rec.phone = newPhone()
    rec.iban = newIban()
  else
    -- an earlier vendor typed again, changed in one or two ways
    local b = records[random(i) + 1]
    rec = { base = b, name = b.name, street = b.street, house = b.house, pc = b.pc, phone = b.phone, iban = b.iban }
    planted = planted + 1
    for _ = 1, 1 + random(2) do
      local change = random(8)
      if change == 0 then rec.name = rec.name:upper()
      elseif change == 1 then rec.name = replace(replace(rec.name, "GmbH", "G.m.b.H."), " AG", " A.G.")
      elseif change == 2 then rec.street = replace(rec.street, "strasse", "str.")
      elseif change == 3 then rec.phone = replace(replace(rec.phone, "+49 ", "0"), "/", " ")
      elseif change == 4 then rec.iban = rec.iban:lower()
      elseif change == 5 then
        rec.street = newStreet()
        rec.house = 1 + random(120)
        rec.pc = random(700)
      elseif change == 6 then
        local s = rec.name
        rec.name = s:sub(1, 1) .. s:sub(3, 3) .. s:sub(2, 2) .. s:sub(4)
      else
        rec.iban = newIban()
      end
    end
  end
  rec.no = i
  rec.nameKey = nameKey(rec.name)
  rec.streetKey = streetKey(rec.street)
  rec.phoneKey = phoneKey(rec.phone)
  rec.ibanKey = rec.iban:upper()
  records[#records + 1] = rec
end

local parent = {}
for _, rec in ipairs(records) do parent[rec] = rec end
local function find(rec)
  while parent[rec] ~= rec do rec = parent[rec] end
  return rec
end

-- sorted neighbourhoods: by name key, then by postcode and street; each record meets the next eight
local pairsCompared, duplicatePairs, reviewPairs, foundByName, foundByAddress, checksum = 0, 0, 0, 0, 0, 0
local firstPair
local passes = {
  function(rec) return rec.nameKey end,
  function(rec) return (1000 + rec.pc) .. rec.streetKey end,
}
for pass, sortKey in ipairs(passes) do
  local order = table.move(records, 1, #records, 1, {})
  for _, rec in ipairs(order) do rec.sortKey = sortKey(rec) end
  table.sort(order, function(a, b)
    if a.sortKey ~= b.sortKey then return a.sortKey < b.sortKey end
    return a.no < b.no
  end)

  for x, a in ipairs(order) do
    for y = x + 1, math.min(x + 8, #order) do
      local b = order[y]
      if pass == 1 or a.nameKey ~= b.nameKey then   -- equal names met in the first pass
        pairsCompared = pairsCompared + 1
        local score = 0
        if a.nameKey == b.nameKey then score = score + 35
        elseif a.nameKey:sub(1, 6) == b.nameKey:sub(1, 6) then score = score + 10 end
        if a.ibanKey == b.ibanKey then score = score + 40 end
        if a.phoneKey == b.phoneKey then score = score + 25 end
        if a.streetKey == b.streetKey and a.house == b.house then score = score + 20 end
        if a.pc == b.pc then score = score + 5 end
        if score >= 60 then
          duplicatePairs = duplicatePairs + 1
          if pass == 1 then foundByName = foundByName + 1 else foundByAddress = foundByAddress + 1 end
          if not firstPair then firstPair = string.format("V%05d=V%05d (%d)", a.no, b.no, score) end
          checksum = (checksum * 31 + a.no * 7 + b.no) % 1000003
          local ra, rb = find(a), find(b)
          if ra.no < rb.no then parent[rb] = ra elseif rb.no < ra.no then parent[ra] = rb end
        elseif score >= 45 then
          reviewPairs = reviewPairs + 1
        end
      end
    end
  end
end

-- clusters: every record joined to another one counts once to its cluster's root
local clusters, mergedAway, plantedFound = 0, 0, 0
local joined = {}
for _, rec in ipairs(records) do
  local root = find(rec)
  if root ~= rec then
    mergedAway = mergedAway + 1
    if not joined[root] then clusters = clusters + 1 end
    joined[root] = true
  end
  if rec.base and find(rec.base) == root then plantedFound = plantedFound + 1 end
end

print("planted = " .. planted)
print("pairsCompared = " .. pairsCompared)
print("duplicatePairs = " .. duplicatePairs)
print("reviewPairs = " .. reviewPairs)
print("foundByName = " .. foundByName)
print("foundByAddress = " .. foundByAddress)
print("clusters = " .. clusters)
print("mergedAway = " .. mergedAway)
print("plantedFound = " .. plantedFound)
print('firstPair = "' .. firstPair .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
