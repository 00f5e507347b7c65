-- Weekly delivery planning for a wholesaler: towns on a map with road distances, roads closed by roadworks
-- each week, all-pairs shortest distances by Floyd-Warshall, orders sent from the nearest depot that has the
-- stock, freight by a tariff with distance bands and a heavy-load surcharge, trucks filled by weight.

local NTOWNS, NDEPOTS, WEEKS = 60, 8, 52
local CAPACITY = 7500.0          -- kg a truck takes
local HEAVY = 900.0              -- kg above which the heavy-load surcharge applies
local huge = math.huge

local seed = 4242
local function nextRandom()
  seed = (seed * 3877 + 29573) % 139968
  return seed
end

-- Money to whole cents, halves away from zero.
local function round2(x)
  if x < 0 then return -round2(-x) end
  return math.floor(x * 100 + 0.5) / 100
end

-- tariff bands: up to km, fixed charge, charge per km
local tariff = {
  {40, 35.0, 0.95},
  {100, 50.0, 0.8},
  {200, 80.0, 0.62},
  {350, 120.0, 0.5},
  {huge, 150.0, 0.45},
}

-- freight for one order before the heavy-load surcharge, and the band it falls in
local function freight(km, weight)
  for band, t in ipairs(tariff) do
    if km <= t[1] then
      return (t[2] + km * t[3]) * (weight / 1000.0 + 0.25), band
    end
  end
end

-- the map: the first NDEPOTS towns are depots, customers' towns the rest
local towns = {}
for i = 1, NTOWNS do
  towns[i] = {x = nextRandom() % 500, y = nextRandom() % 400}
end

-- roads between towns close to each other, some missing
local roads = {}
local roadCount = 0
for i = 1, NTOWNS do
  roads[i] = {}
end
for i = 1, NTOWNS do
  roads[i][i] = 0
  local a = towns[i]
  for j = i + 1, NTOWNS do
    local b = towns[j]
    local dx, dy = a.x - b.x, a.y - b.y
    local r = nextRandom()
    local km = math.floor(math.sqrt(dx * dx + dy * dy))
    if km <= 115 and r % 10 < 6 then
      km = km * (110 + r // 10 % 25) // 100 + 1
      roadCount = roadCount + 1
    else
      km = huge
    end
    roads[i][j] = km
    roads[j][i] = km
  end
end

local depots = {}
for d = 1, NDEPOTS do
  depots[d] = {stock = 1200, orders = 0, load = 0.0, farthest = 0}
end

local closedRoads, longestShortest = 0, 0
local orders, delivered, unreachable, backorders = 0, 0, 0, 0
local routes, totalKm, loadSum = 0, 0, 0.0
local farthestKm, farthestOrder = 0, ""
local ordersByBand = {0, 0, 0, 0, 0}
local heavyOrders, heavySurcharges, freightTotal = 0, 0.0, 0.0

local function dispatch(depot)
  routes = routes + 1
  totalKm = totalKm + 2 * depot.farthest
  loadSum = loadSum + depot.load
end

for week = 1, WEEKS do
  -- this week's roads, a few of them closed for roadworks
  local dist = {}
  for i = 1, NTOWNS do
    dist[i] = table.move(roads[i], 1, NTOWNS, 1, {})
  end
  for i = 1, NTOWNS do
    for j = i + 1, NTOWNS do
      if roads[i][j] < huge and nextRandom() % 100 < 4 then
        dist[i][j] = huge
        dist[j][i] = huge
        closedRoads = closedRoads + 1
      end
    end
  end

  -- shortest distances between all towns
  for k = 1, NTOWNS do
    local dk = dist[k]
    for i = 1, NTOWNS do
      local di = dist[i]
      local dik = di[k]
      if dik < huge then
        for j = 1, NTOWNS do
          local via = dik + dk[j]
          if via < di[j] then di[j] = via end
        end
      end
    end
  end
  for _, row in ipairs(dist) do
    for _, km in ipairs(row) do
      if km < huge and km > longestShortest then longestShortest = km end
    end
  end

  -- deliveries to the depots restock them
  for _, depot in ipairs(depots) do
    depot.stock = math.min(depot.stock + 220, 2000)
    depot.load = 0.0
    depot.farthest = 0
  end

  -- the week's orders
  local weekOrders = 60 + nextRandom() % 30
  if week > 44 then weekOrders = weekOrders * 2 end   -- the Christmas trade
  for _ = 1, weekOrders do
    orders = orders + 1
    local r = nextRandom()
    local town = NDEPOTS + r % (NTOWNS - NDEPOTS) + 1
    local qty = 1 + r // 52 % 40
    local weight = qty * (12.5 + nextRandom() % 300 / 10)

    local best, bestKm, anyStock = nil, huge, false
    for d, depot in ipairs(depots) do
      if depot.stock >= qty then
        anyStock = true
        local km = dist[d][town]
        if km < bestKm then best, bestKm = d, km end
      end
    end

    if not best then
      if anyStock then unreachable = unreachable + 1 else backorders = backorders + 1 end
    else
      local depot = depots[best]
      depot.stock = depot.stock - qty
      depot.orders = depot.orders + 1
      delivered = delivered + 1
      local cost, band = freight(bestKm, weight)
      ordersByBand[band] = ordersByBand[band] + 1
      if weight > HEAVY then
        local surcharge = round2(cost * 0.15)
        heavySurcharges = heavySurcharges + surcharge
        heavyOrders = heavyOrders + 1
        cost = cost + surcharge
      end
      freightTotal = round2(freightTotal + round2(cost))
      if bestKm > farthestKm then
        farthestKm = bestKm
        farthestOrder = string.format("week %d order %d: depot %d to town %d, %d km", week, orders, best, town, bestKm)
      end
      -- onto the depot's truck, or a new truck when it is full
      if depot.load + weight > CAPACITY then
        dispatch(depot)
        depot.load, depot.farthest = weight, bestKm
      else
        depot.load = depot.load + weight
        depot.farthest = math.max(depot.farthest, bestKm)
      end
    end
  end

  -- the last trucks of the week leave
  for _, depot in ipairs(depots) do
    if depot.load > 0 then dispatch(depot) end
  end
end

local function g(x) return string.format("%.15g", x) end
local function column(field)
  local t = {}
  for i, depot in ipairs(depots) do t[i] = depot[field] end
  return "[" .. table.concat(t, ", ") .. "]"
end
print("towns = " .. NTOWNS)
print("depots = " .. NDEPOTS)
print("roads = " .. roadCount)
print("closedRoads = " .. closedRoads)
print("longestShortest = " .. longestShortest)
print("orders = " .. orders)
print("delivered = " .. delivered)
print("unreachable = " .. unreachable)
print("backorders = " .. backorders)
print("routes = " .. routes)
print("totalKm = " .. totalKm)
print("farthestKm = " .. farthestKm)
print('farthestOrder = "' .. farthestOrder .. '"')
print("ordersByDepot = " .. column("orders"))
print("ordersByBand = [" .. table.concat(ordersByBand, ", ") .. "]")
print("stockLeft = " .. column("stock"))
print("heavyOrders = " .. heavyOrders)
print("heavySurcharges = " .. g(heavySurcharges))
print("freightTotal = " .. g(freightTotal))
print("averageLoad = " .. g(round2(loadSum / routes)))
print("freightPerKm = " .. g(round2(freightTotal / totalKm)))
