-- Supplier evaluation every month over a rolling quarter: order lines by delivery, quantity, price and quality, a weighted score by supplier category, a ranking by score and name, classes with upgrades, downgrades and delisting, and a ranking report.

local function score(category, onTime, otif, quality, priceScore)
  if category == "RAW" then return otif * 0.4 + quality * 0.3 + priceScore * 0.3
  elseif category == "PACK" then return otif * 0.5 + quality * 0.2 + priceScore * 0.3
  elseif category == "SERV" then return onTime * 0.7 + quality * 0.3 end
  return otif * 0.45 + quality * 0.35 + priceScore * 0.2
end

-- days a delivery may come after the promised day and still count as on time
local grace = {SERV = 0, RAW = 2, PACK = 1, ELEC = 1}
local classNames = {"preferred", "approved", "conditional", "probation"}

local function oneDecimal(x)
  local t = math.floor(x * 10.0 + 0.5)
  return string.format("%d.%d", t // 10, t % 10)
end

local first = {"Nord", "Sued", "West", "Ost", "Alpen", "Rhein", "Elb", "Main", "Harz", "Ruhr"}
local second = {"tec Metall", "pack Verpackung", "chem Rohstoffe", "log Spedition", "tron Elektro", "bau Montage",
  "plast Kunststoff", "holz Paletten", "druck Etiketten", "service Technik"}
local legal = {"GmbH", "AG"}
local cats = {"RAW", "PACK", "SERV", "ELEC"}

local suppliers = {}
local seed = 37
for s = 0, 199 do
  seed = (seed * 3877 + 29573) % 139968
  local r = seed // 7
  local k = s * 37 % 200
  suppliers[s + 1] = {
    name = first[k % 10 + 1] .. second[k // 10 % 10 + 1] .. " " .. legal[k // 100 + 1],
    category = cats[r % 4 + 1],
    lead = 3 + r % 25,
    reliability = 30 + r // 4 % 66,
    shortRate = 1 + r // 9 % 20,
    drift = 2 + r // 13 % 40,
    badRate = 1 + r // 17 % 60,
    trend = r // 19 % 7 - 3,
    months = {},
    streak = 0,
  }
end

local orderLines, rerouted, evaluations, rankedTotal, insufficient = 0, 0, 0, 0, 0
local upgrades, downgrades, delisted, topChanges, reportChars = 0, 0, 0, 0, 0
local classCounts, averageScore, topSupplier, bottomLine, lastTop = {}, 0.0, "", "", nil

local function ranksBefore(a, b)
  if a.score ~= b.score then return a.score > b.score end
  return a.name < b.name
end

for m = 1, 12 do
  for _, sup in ipairs(suppliers) do
    -- suppliers getting better or worse
    sup.reliability = math.min(math.max(sup.reliability + sup.trend, 20), 98)
    sup.months[m] = {lines = 0, onTime = 0, inFull = 0, otif = 0, units = 0, rejects = 0, agreed = 0.0, paid = 0.0}
  end
  -- the month's order lines
  for _ = 1, 10000 do
    seed = (seed * 3877 + 29573) % 139968
    local s = seed // 700
    while suppliers[s + 1].delisted do
      s = (s + 1) % 200
      rerouted = rerouted + 1
    end
    local sup = suppliers[s + 1]
    seed = (seed * 3877 + 29573) % 139968
    local r = seed // 7
    local late = 0
    if r % 100 >= sup.reliability then late = 1 + r % (4 + sup.lead // 2)
    elseif r % 4 == 0 then late = -1 end
    local ordered = 10 + r * 7 % 500
    local received = ordered
    if r // 5 % 100 < sup.shortRate then received = ordered * (80 + r % 20) // 100 end
    local agreed = 100 + r * 11 % 50000
    local invoiced = r % 3 ~= 0 and agreed + agreed * sup.drift // 1000 or agreed
    local rejected = r // 7 % 1000 < sup.badRate and received // 10 + 1 or 0
    local onTime = late <= grace[sup.category]
    local inFull = received * 100 >= ordered * 98
    local b = sup.months[m]
    b.lines = b.lines + 1
    if onTime then b.onTime = b.onTime + 1 end
    if inFull then b.inFull = b.inFull + 1 end
    if onTime and inFull then b.otif = b.otif + 1 end
    b.units = b.units + received
    b.rejects = b.rejects + rejected
    b.agreed = b.agreed + received * agreed / 100.0
    b.paid = b.paid + received * invoiced / 100.0
    orderLines = orderLines + 1
  end

  if m >= 3 then
    -- the rolling quarter ending this month
    evaluations = evaluations + 1
    local ranked = {}
    for _, sup in ipairs(suppliers) do
      local lines, onTime, otif, units, rejects, agreed, paid = 0, 0, 0, 0, 0, 0.0, 0.0
      for q = m - 2, m do
        local b = sup.months[q]
        lines, onTime, otif = lines + b.lines, onTime + b.onTime, otif + b.otif
        units, rejects = units + b.units, rejects + b.rejects
        agreed, paid = agreed + b.agreed, paid + b.paid
      end
      if lines < 5 or sup.delisted then
        insufficient = insufficient + 1
      else
        local priceVar = (paid - agreed) / agreed * 100.0
        local priceScore = math.max(100.0 - priceVar * 10.0, 0.0)
        local quality = math.max(100.0 - rejects * 500.0 / units, 0.0)
        sup.otifPct = otif * 100.0 / lines
        sup.score = score(sup.category, onTime * 100.0 / lines, sup.otifPct, quality, priceScore)
        ranked[#ranked + 1] = sup
      end
    end
    rankedTotal = rankedTotal + #ranked
    table.sort(ranked, ranksBefore)

    -- classes and the report
    if ranked[1] ~= lastTop then
      if lastTop then topChanges = topChanges + 1 end
      lastTop = ranked[1]
    end
    topSupplier = ranked[1].name .. " " .. oneDecimal(ranked[1].score)
    classCounts = {0, 0, 0, 0}
    local report, sum = {}, 0.0
    for i, sup in ipairs(ranked) do
      sum = sum + sup.score
      local cls = sup.score >= 85.0 and 1 or sup.score >= 70.0 and 2 or sup.score >= 55.0 and 3 or 4
      classCounts[cls] = classCounts[cls] + 1
      if sup.class then
        if cls < sup.class then upgrades = upgrades + 1
        elseif cls > sup.class then downgrades = downgrades + 1 end
      end
      sup.class = cls
      sup.streak = cls == 4 and sup.streak + 1 or 0
      local line = string.format("%3d. %-28.28s%-5sOTIF %5s%% score %5s %s", i, sup.name, sup.category,
        oneDecimal(sup.otifPct), oneDecimal(sup.score), classNames[cls])
      if sup.streak == 2 then
        sup.delisted = true
        delisted = delisted + 1
        line = line .. " DELIST"
      end
      report[#report + 1] = line .. "\n"
      bottomLine = line
    end
    reportChars = reportChars + #table.concat(report)
    averageScore = sum / #ranked
  end
end

print("orderLines = " .. orderLines)
print("rerouted = " .. rerouted)
print("evaluations = " .. evaluations)
print("rankedTotal = " .. rankedTotal)
print("insufficient = " .. insufficient)
print("classCounts = [" .. table.concat(classCounts, ", ") .. "]")
print("upgrades = " .. upgrades)
print("downgrades = " .. downgrades)
print("delisted = " .. delisted)
print("topChanges = " .. topChanges)
print("reportChars = " .. reportChars)
print(string.format("averageScore = %.15g", averageScore))
print('topSupplier = "' .. topSupplier .. '"')
print('bottomLine = "' .. bottomLine .. '"')
