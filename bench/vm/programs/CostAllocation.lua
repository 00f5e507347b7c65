-- Overhead allocation for thirty-six sites: service departments spread over the others by driver tables, step-down and reciprocal methods side by side, production cost centres charged to projects by hours in a flat two-dimensional table, project margins for the year.

local SERVICES, DEPARTMENTS, CENTRES, PROJECTS = 5, 13, 8, 120

-- x with one decimal, rounded half away from zero
local function oneDecimal(x)
  local t = math.floor(math.abs(x) * 10.0 + 0.5)
  return string.format("%s%d.%d", x < 0 and "-" or "", t // 10, t % 10)
end

local seed = 29
local function nextSeed()
  seed = (seed * 75 + 74) % 65537
  return seed
end

local iterations, slowestMonth, conservedMonths, lossProjects = 0, 0, 0, 0
local primaryTotal, revenueTotal, projectCostTotal, methodGap, maxDeviation = 0.0, 0.0, 0.0, 0.0, 0.0
local best, worst, bestProject, worstProject = -1000.0, 1000.0, "", ""

-- departments 1-5 render services, 6-13 are production cost centres
for site = 1, 36 do
  -- how much each department uses each service: PCs, heads, square metres, bookings, meals
  local driver, baseAll = {}, {}
  for s = 1, SERVICES do
    driver[s], baseAll[s] = {}, 0
    for d = 1, DEPARTMENTS do
      local r = nextSeed()
      driver[s][d] = (d == s or r % 7 == 0) and 0 or 1 + r % 40
      baseAll[s] = baseAll[s] + driver[s][d]
    end
  end
  local rate, projectCost, revenue = {}, {}, {}
  for j = 1, PROJECTS do
    rate[j] = 60.0 + nextSeed() % 8000 / 100.0
    projectCost[j], revenue[j] = 0.0, 0.0
  end

  for _ = 1, 12 do
    local primary, monthTotal = {}, 0.0
    for d = 1, DEPARTMENTS do
      primary[d] = 30000.0 + nextSeed() * 3 % 3000000 / 100.0
      if d > SERVICES then primary[d] = primary[d] + 15000.0 end
      monthTotal = monthTotal + primary[d]
    end
    primaryTotal = primaryTotal + monthTotal

    -- step-down: each service in turn to the departments after it
    local step = table.move(primary, 1, DEPARTMENTS, 1, {})
    for s = 1, SERVICES do
      local drv, base = driver[s], 0
      for d = s + 1, DEPARTMENTS do base = base + drv[d] end
      if base > 0 then
        for d = s + 1, DEPARTMENTS do step[d] = step[d] + step[s] * drv[d] / base end
        step[s] = 0.0
      end
    end

    -- reciprocal: the services' totals including what they render each other
    local recip = table.move(primary, 1, SERVICES, 1, {})
    local loops, change = 0, 1.0
    while change >= 0.0001 and loops < 100 do
      change = 0.0
      local new = {}
      for s = 1, SERVICES do
        local v = primary[s]
        for t = 1, SERVICES do
          if t ~= s and baseAll[t] > 0 then v = v + recip[t] * driver[t][s] / baseAll[t] end
        end
        new[s] = v
        change = math.max(change, math.abs(v - recip[s]))
      end
      recip = new
      loops = loops + 1
    end
    iterations = iterations + loops
    slowestMonth = math.max(slowestMonth, loops)
    local prodStep, prodRecip = {}, {}
    for p = 1, CENTRES do
      local d = SERVICES + p
      prodStep[p] = step[d]
      local v = primary[d]
      for t = 1, SERVICES do
        if baseAll[t] > 0 then v = v + recip[t] * driver[t][d] / baseAll[t] end
      end
      prodRecip[p] = v
    end

    -- the month's hours: cost centre by project
    local hours, hourTotal = {}, {}
    for p = 1, CENTRES do
      local row, total = {}, 0
      for j = 1, PROJECTS do
        local r = nextSeed()
        row[j] = r % 5 == 0 and 0 or r % 21
        total = total + row[j]
      end
      hours[p], hourTotal[p] = row, total
    end
    local allocated = 0.0
    for j = 1, PROJECTS do
      local costStep, costRecip, h = 0.0, 0.0, 0
      for p = 1, CENTRES do
        local hp = hours[p][j]
        if hourTotal[p] > 0 and hp > 0 then
          local share = hp / hourTotal[p]
          costStep = costStep + prodStep[p] * share
          costRecip = costRecip + prodRecip[p] * share
          h = h + hp
        end
      end
      projectCost[j] = projectCost[j] + costRecip
      revenue[j] = revenue[j] + h * rate[j]
      allocated = allocated + costRecip
      local diff = math.abs(costStep - costRecip)
      methodGap = methodGap + diff
      maxDeviation = math.max(maxDeviation, diff)
    end
    if math.abs(allocated - monthTotal) < 0.01 then conservedMonths = conservedMonths + 1 end
  end
  -- the year's margins
  for j = 1, PROJECTS do
    local margin = revenue[j] - projectCost[j]
    revenueTotal = revenueTotal + revenue[j]
    projectCostTotal = projectCostTotal + projectCost[j]
    if margin < 0.0 then lossProjects = lossProjects + 1 end
    if revenue[j] > 0.0 then
      local pct = margin / revenue[j] * 100.0
      if pct > best then
        best = pct
        bestProject = string.format("S%02d-P%03d margin %s%%", site, j, oneDecimal(pct))
      end
      if pct < worst then
        worst = pct
        worstProject = string.format("S%02d-P%03d margin %s%%", site, j, oneDecimal(pct))
      end
    end
  end
end

local function g(x) return string.format("%.15g", x) end
print("sites = 36")
print("iterations = " .. iterations)
print("slowestMonth = " .. slowestMonth)
print("conservedMonths = " .. conservedMonths)
print("lossProjects = " .. lossProjects)
print("primaryTotal = " .. g(primaryTotal))
print("revenueTotal = " .. g(revenueTotal))
print("projectCostTotal = " .. g(projectCostTotal))
print("methodGap = " .. g(methodGap))
print("maxDeviation = " .. g(maxDeviation))
print('bestProject = "' .. bestProject .. '"')
print('worstProject = "' .. worstProject .. '"')
