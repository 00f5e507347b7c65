-- 120 accounts by 12 months, planned and actual, row by row
local planned, actual, yearPlan, yearActual = {}, {}, {}, {}
local overruns, savings, flagged = 0, 0, 0
local plannedTotal, actualTotal, worstVariance, worstAccount = 0.0, 0.0, 0.0, 0
local seed = 17
for year = 1, 400 do
  for a = 0, 119 do
    yearPlan[a] = 0.0
    yearActual[a] = 0.0
    for m = 0, 11 do
      seed = (seed * 75 + 74) % 65537
      local k = a * 12 + m
      planned[k] = 1000.0 + a * 25.0 + m * 10.0
      actual[k] = planned[k] * (0.8 + seed % 400 / 1000.0)
    end
  end
  for a = 0, 119 do
    for m = 0, 11 do
      local k = a * 12 + m
      local p, x = planned[k], actual[k]
      local variance = x - p
      if variance > p * 0.1 or (variance > 0.0 and m == 11) then
        overruns = overruns + 1
      elseif variance < -p * 0.1 and x > 0.0 then
        savings = savings + 1
      end
      yearPlan[a] = yearPlan[a] + p
      yearActual[a] = yearActual[a] + x
    end
    local share = (yearActual[a] - yearPlan[a]) / yearPlan[a]
    if share > 0.05 and yearActual[a] > 15000.0 or share < -0.08 then flagged = flagged + 1 end
    if yearActual[a] - yearPlan[a] > worstVariance then
      worstVariance = yearActual[a] - yearPlan[a]
      worstAccount = a
    end
    plannedTotal = plannedTotal + yearPlan[a]
    actualTotal = actualTotal + yearActual[a]
  end
end
local function g(x) return string.format("%.15g", x) end
print("overruns = " .. overruns)
print("savings = " .. savings)
print("flagged = " .. flagged)
print("plannedTotal = " .. g(plannedTotal))
print("actualTotal = " .. g(actualTotal))
print("worstVariance = " .. g(worstVariance))
print("worstAccount = " .. worstAccount)
