-- Cash application for customers who pay without a usable remittance advice: for each payment the
-- customer's open items (invoices, and credit notes as negative amounts, oldest first) are searched
-- by recursive backtracking for the combination of at most six items that makes up the amount
-- exactly, fewest items first and then the oldest. When none does, a second search allows the cash
-- discount (up to 3%) or a payment rounded to whole euros, and takes the nearest combination. The
-- search keeps what can still be reached in suffix sums of the positive and negative items and
-- stops after 60,000 steps; the chosen items are closed and the list closes up behind them.

local SLOTS, MAX_ITEMS, MAX_STEPS = 30, 6, 60000

local seed = 1879
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local stats = { customers = 0, payments = 0, exact = 0, withDifference = 0, unmatched = 0, gaveUp = 0,
  itemsClosed = 0, creditNotesUsed = 0, searchSteps = 0, differenceCents = 0 }
local bySize = { 0, 0, 0, 0, 0, 0 }
local largestMatch, largestText = 0, ""
local checksum = 0

-- the last search, as it was left
local last = { posRest = {}, negRest = {}, target = 0, tolerance = 0, count = 0, diff = 0, age = 0, steps = 0 }

-- Best combination of the open items for the amount within the tolerance: the set of chosen
-- positions, or nil.
local function fit(items, amount, tolerance)
  local n = #items
  local posRest, negRest = {}, {}
  posRest[SLOTS + 1], negRest[SLOTS + 1] = 0, 0
  for k = SLOTS, 1, -1 do
    local c = items[k] and items[k].cents or 0
    posRest[k] = posRest[k + 1] + math.max(c, 0)
    negRest[k] = negRest[k + 1] + math.min(c, 0)
  end
  local best = { diff = tolerance + 1, count = 99, age = 0 }
  local chosen, steps = {}, 0

  local function better(diff, count, age)
    if diff ~= best.diff then return diff < best.diff end
    if count ~= best.count then return count < best.count end
    return age > best.age
  end

  local function search(i, sum, count, age)
    steps = steps + 1
    if steps > MAX_STEPS then return end
    local diff = math.abs(sum - amount)
    if count > 0 and diff <= tolerance and better(diff, count, age) then
      best = { diff = diff, count = count, age = age, chosen = {} }
      for k = 1, n do best.chosen[k] = chosen[k] end
    end
    if i > n or count == MAX_ITEMS then return end
    -- nothing further can reach the amount, or beat an exact match already found
    if sum + posRest[i] < amount - tolerance or sum + negRest[i] > amount + tolerance then return end
    if best.diff == 0 and count + 1 > best.count then return end
    chosen[i] = true
    search(i + 1, sum + items[i].cents, count + 1, age + items[i].age)
    chosen[i] = false
    search(i + 1, sum, count, age)
  end

  search(1, 0, 0, 0)
  stats.searchSteps = stats.searchSteps + steps
  if steps > MAX_STEPS then stats.gaveUp = stats.gaveUp + 1 end
  last = { posRest = posRest, negRest = negRest, target = amount, tolerance = tolerance, count = best.count,
    diff = best.diff, age = best.age, steps = steps }
  if best.diff > tolerance then return nil end
  return best
end

-- the chosen items leave the list; the others move up
local function closeChosen(items, chosen)
  local kept = {}
  for k, item in ipairs(items) do
    if chosen[k] then
      stats.itemsClosed = stats.itemsClosed + 1
      if item.cents < 0 then stats.creditNotesUsed = stats.creditNotesUsed + 1 end
      checksum = (checksum * 31 + (k - 1) * 7 + item.age) % 1000003
    else
      kept[#kept + 1] = item
    end
  end
  return kept
end

local items = {}
for c = 1, 400 do
  stats.customers = stats.customers + 1
  -- the customer's open items, oldest first
  items = {}
  local count = 8 + random(17)
  local age = 120 + random(60)
  for k = 1, count do
    local cents
    if random(100) < 15 then cents = -(500 + random(60000)) else cents = 2000 + random(400000) end
    items[k] = { cents = cents, age = age }
    age = age - random(12)
  end

  for _ = 1, 1 + random(4) do
    if #items == 0 then break end
    stats.payments = stats.payments + 1
    -- what the customer had in mind: one to four items, less discount, rounded, or something else
    local kind, sum = random(10), 0
    for _ = 1, 1 + random(4) do
      local cents = items[random(#items) + 1].cents
      if kind == 6 and cents > 0 then cents = cents * 98 // 100 end
      sum = sum + cents
    end
    local amount = sum
    if kind == 7 then amount = sum // 100 * 100 end
    if kind == 8 then amount = 1000 + random(500000) end
    if amount <= 0 then amount = 100 + random(5000) end

    local best = fit(items, amount, 0)
    if best then
      stats.exact = stats.exact + 1
    else
      best = fit(items, amount, amount * 3 // 100)
      if best then
        stats.withDifference = stats.withDifference + 1
        stats.differenceCents = stats.differenceCents + best.diff
      else
        stats.unmatched = stats.unmatched + 1
      end
    end
    if best then
      bySize[best.count] = bySize[best.count] + 1
      if amount > largestMatch then
        largestMatch = amount
        largestText = string.format("customer %d: %d items for %d.%02d, off by %d", c, best.count, amount // 100,
          amount % 100, best.diff)
      end
      items = closeChosen(items, best.chosen)
    end
  end
end

local function list(t, first, last, f)
  local out = {}
  for i = first, last do out[#out + 1] = tostring(f(t[i])) end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function orZero(v) return v or 0 end
local function never() return false end

for _, name in ipairs({ "customers", "payments", "exact", "withDifference", "unmatched", "gaveUp", "itemsClosed",
  "creditNotesUsed", "searchSteps", "differenceCents" }) do
  print(name .. " = " .. stats[name])
end
print("bySize = [0, " .. table.concat(bySize, ", ") .. "]")
print("largestMatch = " .. largestMatch)
print('largestText = "' .. largestText .. '"')
print("checksum = " .. checksum)
print("seed = " .. seed)
print("n = " .. #items)
print("itemCents = " .. list(items, 1, SLOTS, function(item) return item and item.cents or 0 end))
print("itemAge = " .. list(items, 1, SLOTS, function(item) return item and item.age or 0 end))
print("chosen = " .. list(items, 1, SLOTS, never))
print("bestChosen = " .. list(items, 1, SLOTS, never))
print("posRest = " .. list(last.posRest, 1, SLOTS + 1, orZero))
print("negRest = " .. list(last.negRest, 1, SLOTS + 1, orZero))
print("target = " .. last.target)
print("tolerance = " .. last.tolerance)
print("bestCount = " .. last.count)
print("bestDiff = " .. last.diff)
print("bestAge = " .. last.age)
print("steps = " .. last.steps)
