-- A month's charge by the declining balance, or straight line over the
-- months left when that is larger.
local function charge(value, salvage, yearlyRate, monthsLeft)
  local declining = value * yearlyRate / 12.0
  if monthsLeft <= 0 then return value - salvage end
  local straight = (value - salvage) / monthsLeft
  if straight > declining then return straight end
  return declining
end

local function cents(x)
  return math.floor(x * 100.0 + 0.5) / 100.0
end

local cost, salvage, rate, life = {}, {}, {}, {}
local seed = 13
for a = 0, 11999 do
  seed = (seed * 75 + 74) % 65537
  cost[a] = 500.0 + seed % 20000
  salvage[a] = cost[a] * 0.1
  life[a] = 36 + seed % 7 * 12
  if seed % 3 == 0 then rate[a] = 0.4 else rate[a] = 0.25 end
end
local assets, switched = 0, 0
local bookValue, totalCharge, largestCharge = 0.0, 0.0, 0.0
for a = 0, 11999 do
  local value = cost[a]
  local straightFrom = -1.0
  local months = life[a]
  for m = 0, months - 1 do
    local c = cents(charge(value, salvage[a], rate[a], months - m))
    if c > value - salvage[a] then c = value - salvage[a] end
    if straightFrom < 0.0 and c > cents(value * rate[a] / 12.0) then
      straightFrom = m
      switched = switched + 1
    end
    value = value - c
    totalCharge = totalCharge + c
    if c > largestCharge then largestCharge = c end
  end
  bookValue = bookValue + value
  assets = assets + 1
end
local function g(x) return string.format("%.15g", x) end
print("assets = " .. assets)
print("switched = " .. switched)
print("bookValue = " .. g(bookValue))
print("totalCharge = " .. g(totalCharge))
print("largestCharge = " .. g(largestCharge))
