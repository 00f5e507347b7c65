local totalCommission, bonuses, capped, topRep = 0, 0, 0, 0
local function commission(cents, tier, group, monthSales, cap)
  local rate
  if tier == 0 then rate = 20
  elseif tier == 1 then rate = 35
  elseif tier == 2 then rate = 50
  else rate = 65 end
  if group == 3 then rate = rate // 2 end
  local c = cents * rate // 1000
  if monthSales > 5000000 and group ~= 3 then
    c = c + cents // 100
    bonuses = bonuses + 1
  end
  if c > cap then
    c = cap
    capped = capped + 1
  end
  return c
end
local earned, sales = {}, {}
for i = 0, 59 do earned[i] = 0; sales[i] = 0 end
local seed = 7
for s = 0, 199999 do
  seed = (seed * 75 + 74) % 65537
  local rep = seed % 60
  local cents = seed * 7 % 250000 + 1000
  sales[rep] = sales[rep] + cents
  earned[rep] = earned[rep] + commission(cents, rep % 4, seed % 5, sales[rep], 9000)
  if s % 20000 == 19999 then
    for r = 0, 59 do sales[r] = 0 end
  end
end
local best = -1
for rep = 0, 59 do
  totalCommission = totalCommission + earned[rep]
  if earned[rep] > best then
    best = earned[rep]
    topRep = rep
  end
end
print("totalCommission = " .. totalCommission)
print("bonuses = " .. bonuses)
print("capped = " .. capped)
print("topRep = " .. topRep)
