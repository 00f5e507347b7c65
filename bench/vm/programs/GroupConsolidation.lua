-- Group consolidation plan: a holding with 120 companies in a tree (parent, share in basis points, local
-- currency). Month by month over a year and 200 FX scenarios the local results are translated at the month's
-- rate and rounded to cents, then rolled up from the bottom by recursion: majority holdings in full with the
-- minority share taken out, associates at their share, small holdings by a 30% dividend. Effective interest
-- and control are found by recursion up the parent chain. Stakes are bought and sold during the year.

local seed = 777
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

-- half away from zero, to a number of decimals
local function round(x, decimals)
  local f = 10 ^ decimals
  if x >= 0 then return math.floor(x * f + 0.5) / f end
  return -math.floor(-x * f + 0.5) / f
end

local N = 120
local companies = {}

-- full consolidation above 50%, the equity method from 20%, below that at cost
local function method_of(basis_points)
  if basis_points > 5000 then return 1 end
  if basis_points >= 2000 then return 2 end
  return 3
end

local function new_share()
  local r = random(10)
  if r <= 5 then return 10000 end
  if r <= 7 then return 5100 + random(4900) end
  if r == 8 then return 2000 + random(3000) end
  return 500 + random(1500)
end

-- the holding's effective interest in a company, through every level above it
local function interest(c)
  if not c.parent then return 1.0 end
  return c.share / 10000.0 * interest(c.parent)
end

-- control passes down only through majority holdings
local function controlled(c)
  if not c.parent then return true end
  if c.share <= 5000 then return false end
  return controlled(c.parent)
end

local minorities = 0.0

-- the result of a company with everything below it, in euros; minority shares go to the running total
local function subtree(c)
  local total = c.profit
  for _, child in ipairs(c.children) do
    local sub = subtree(child)
    local m = child.method
    if m == 1 then
      local outside = round(sub * (10000 - child.share) / 10000.0, 2)
      minorities = minorities + outside
      total = total + sub - outside
    elseif m == 2 then
      total = total + round(sub * child.share / 10000.0, 2)
    elseif sub > 0 then
      total = total + round(sub * 0.3 * child.share / 10000.0, 2)
    end
  end
  return total
end

local base_rate = { 1.0, 0.9217, 1.1682, 0.2301, 1.0417 }
for i = 1, N do
  local c = { index = i - 1, children = {}, share = 0, method = 0 }
  c.base = 1000 + random(800000)
  if random(5) == 0 then c.base = -(c.base // 4) end
  c.currency = 1
  if random(3) == 0 then c.currency = 2 + random(4) end
  if i > 1 then
    -- a new company hangs under one of the recent ones now and then, so the tree grows deep
    local p = random(i - 1)
    local r = random(2)
    if r == 0 and i - 1 > 4 then p = i - 2 - random(4) end
    c.parent = companies[p + 1]
    c.start_share = new_share()
    table.insert(c.parent.children, c)
  end
  companies[i] = c
end
companies[1].share = 10000

local group_profit, best_month, worst_month = 0.0, -1000000000.0, 1000000000.0
local method_changes, controlled_months, indirect_minority = 0, 0, 0
local average_interest = 0.0
local rate = {}

for _ = 1, 200 do
  for i = 1, 5 do rate[i] = base_rate[i] end
  for i = 2, N do
    local c = companies[i]
    c.share = c.start_share
    c.method = method_of(c.share)
  end
  for _ = 1, 12 do
    for i = 2, 5 do rate[i] = rate[i] * (1.0 + (random(2001) - 1000) / 50000.0) end
    -- a stake bought or sold
    if random(3) == 0 then
      local c = companies[2 + random(N - 1)]
      c.share = new_share()
      local m = method_of(c.share)
      if m ~= c.method then method_changes = method_changes + 1 end
      c.method = m
    end
    for _, c in ipairs(companies) do
      local f = 80 + random(41)
      c.profit = round(c.base * f / 100.0 * rate[c.currency], 2)
    end
    local result = subtree(companies[1])
    group_profit = group_profit + result
    if result > best_month then best_month = result end
    if result < worst_month then worst_month = result end
    local interest_sum = 0.0
    for i = 2, N do
      local c = companies[i]
      interest_sum = interest_sum + interest(c)
      if controlled(c) then
        controlled_months = controlled_months + 1
        if interest(c) <= 0.5 then indirect_minority = indirect_minority + 1 end
      end
    end
    average_interest = round(interest_sum / (N - 1), 6)
  end
end

local function list(field, fmt)
  local t = {}
  for i, c in ipairs(companies) do t[i] = fmt and string.format(fmt, c[field]) or tostring(c[field]) end
  return "[" .. table.concat(t, ", ") .. "]"
end
local function num(x) return string.format("%.15g", x) end

local parents, first_child, next_sibling = {}, {}, {}
for i = 1, N do next_sibling[i] = -1 end
for i, c in ipairs(companies) do
  parents[i] = c.parent and c.parent.index or 0
  first_child[i] = c.children[1] and c.children[1].index or -1
  for k, child in ipairs(c.children) do
    next_sibling[child.index + 1] = c.children[k + 1] and c.children[k + 1].index or -1
  end
end

print("parent = [" .. table.concat(parents, ", ") .. "]")
print("share = " .. list("share"))
print("method = " .. list("method"))
print("firstChild = [" .. table.concat(first_child, ", ") .. "]")
print("nextSibling = [" .. table.concat(next_sibling, ", ") .. "]")
print("profitEur = " .. list("profit", "%.15g"))
print("minorities = " .. num(round(minorities, 2)))
print("groupProfit = " .. num(round(group_profit, 2)))
print("bestMonth = " .. num(best_month))
print("worstMonth = " .. num(worst_month))
print("methodChanges = " .. method_changes)
print("controlledMonths = " .. controlled_months)
print("indirectMinority = " .. indirect_minority)
print("averageInterest = " .. num(average_interest))
print("seed = " .. seed)
