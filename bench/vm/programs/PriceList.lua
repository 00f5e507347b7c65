-- Monthly price-list update: supplier cost changes by product group, target markups and margin floors by switch on the group code, quarterly increases with a cap, price-point rounding rules by price band, promotions held, label texts checked for their endings.

local ruleCounts = {0, 0, 0, 0, 0}

-- a price in cents moved up to the next price point of its band
local function roundPrice(c)
  local rule
  if c < 100 then rule, c = 1, (c + 4) // 5 * 5
  elseif c < 1000 then rule, c = 2, c // 10 * 10 + 9
  elseif c < 10000 then rule, c = 3, c - c % 100 + (c % 100 <= 49 and 49 or 99)
  elseif c < 100000 then
    local euros = (c + 99) // 100
    rule, c = 4, (euros - euros % 10 + 9) * 100
  else rule, c = 5, (c + 500) // 500 * 500 - 1 end
  ruleCounts[rule] = ruleCounts[rule] + 1
  return c
end

local function money(cents)
  return string.format("%d.%02d", cents // 100, cents % 100)
end

-- target markup, the least share of the price that must be margin, and
-- whether prices follow falling costs
local groupNames = {"FOOD", "DRNK", "HOME", "TOOL", "TOYS", "GARD"}
local groups = {
  FOOD = {markup = 1.25, minMargin = 0.12, follows = true},
  DRNK = {markup = 1.35, minMargin = 0.12, follows = true},
  HOME = {markup = 1.6, minMargin = 0.2},
  TOOL = {markup = 1.45, minMargin = 0.2},
  TOYS = {markup = 1.8, minMargin = 0.3},
  GARD = {markup = 1.5, minMargin = 0.2},
}

local items = {}
local seed = 5
for p = 1, 10000 do
  seed = (seed * 75 + 74) % 65537
  local name = groupNames[seed % 6 + 1]
  local cost = 20 + seed * 7 % 90000
  items[p] = {
    code = "P" .. 100000 + p - 1,
    group = name,
    cost = cost,
    price = math.floor(cost * groups[name].markup * (0.9 + seed // 6 % 30 / 100.0) + 0.5),
    promo = seed % 13 == 0,
  }
end

local increases, decreases, unchanged, capped, marginFixes, promoHeld = 0, 0, 0, 0, 0, 0
local best, biggestIncrease, changeSum, changes = -1, "", 0.0, 0
for m = 0, 11 do
  -- this month's supplier cost changes by group, and the quarterly increases
  for _, name in ipairs(groupNames) do
    seed = (seed * 75 + 74) % 65537
    groups[name].factor = 1.0 + (seed % 61 - 20) / 1000.0
    groups[name].increase = 0.01 + seed // 61 % 4 * 0.005
  end
  for _, item in ipairs(items) do
    local grp = groups[item.group]
    item.cost = math.floor(item.cost * grp.factor + 0.5)
    if item.promo and m % 3 ~= 0 then
      promoHeld = promoHeld + 1
    else
      local target = math.floor(item.cost * grp.markup + 0.5)
      local floorPrice = math.floor(item.cost / (1.0 - grp.minMargin) + 0.5)
      local old = item.price
      local new = old
      local fixed = old < floorPrice
      if fixed then
        -- the margin floor goes before every other rule, the cap included
        new = floorPrice
        marginFixes = marginFixes + 1
      elseif target > old + old // 10 then
        -- well below the target markup: up to the target
        new = target
      elseif m % 3 == 2 then
        new = math.floor(old * (1.0 + grp.increase) + 0.5)
      elseif target < old and grp.follows then
        -- groups that follow falling costs come halfway down
        new = math.max((old + target) // 2, floorPrice)
      end
      local limit = old * 115 // 100
      if new > limit and not fixed then
        new = limit
        capped = capped + 1
      end
      new = roundPrice(new)
      if new > old then
        increases = increases + 1
        local pct = (new - old) * 1000 // old
        if pct > best then
          best = pct
          biggestIncrease = string.format("%s %s %s -> %s (+%d.%d%%)", item.code, item.group, money(old), money(new),
            pct // 10, pct % 10)
        end
      elseif new < old then
        decreases = decreases + 1
      else
        unchanged = unchanged + 1
      end
      if new ~= old then
        changeSum = changeSum + (new - old) * 100.0 / old
        changes = changes + 1
      end
      item.price = new
    end
  end
end

-- the shelf labels of the new list
local endings, labelChars, listValue, marginSum = {0, 0, 0, 0}, 0, 0.0, 0.0
for _, item in ipairs(items) do
  local label = item.code .. " " .. item.group .. " " .. money(item.price)
  if item.promo then label = label .. " PROMO" end
  labelChars = labelChars + #label
  local e
  if label:find(".99", 1, true) then e = 1
  elseif label:find(".49", 1, true) then e = 2
  elseif label:find("9 ", 1, true) or label:sub(-1) == "9" then e = 3
  else e = 4 end
  endings[e] = endings[e] + 1
  listValue = listValue + item.price / 100.0
  marginSum = marginSum + (item.price - item.cost) / item.price
end

local function g(x) return string.format("%.15g", x) end
print("products = " .. #items)
print("ruleCounts = [" .. table.concat(ruleCounts, ", ") .. "]")
print("increases = " .. increases)
print("decreases = " .. decreases)
print("unchanged = " .. unchanged)
print("capped = " .. capped)
print("marginFixes = " .. marginFixes)
print("promoHeld = " .. promoHeld)
print("endings = [" .. table.concat(endings, ", ") .. "]")
print("labelChars = " .. labelChars)
print("averageChange = " .. g(changeSum / changes))
print("listValue = " .. g(listValue))
print("marginAverage = " .. g(marginSum / #items))
print('biggestIncrease = "' .. biggestIncrease .. '"')
