-- the bill of materials: the component lines of part p are
-- compFirst[p] .. compFirst[p] + compCount[p] - 1
local compFirst, compCount, compChild, compQty, unitCents, need = {}, {}, {}, {}, {}, {}
for k = 0, 119 do
  compChild[k], compQty[k] = 0, 0
end
local calls, deepest = 0, 0
local materialCost, labourCost, rolledUp = 0.0, 0.0, 0.0

-- Adds the purchased parts of qty units of part to need; returns how many
-- purchased units that takes.
local function explode(part, qty, level)
  calls = calls + 1
  if level > deepest then deepest = level end
  if compCount[part] == 0 then
    need[part] = need[part] + qty
    materialCost = materialCost + qty * unitCents[part] / 100.0
    return qty
  end
  labourCost = labourCost + qty * 0.75
  local units = 0
  for k = compFirst[part], compFirst[part] + compCount[part] - 1 do
    units = units + explode(compChild[k], qty * compQty[k], level + 1)
  end
  return units
end

-- The cost of one unit of part: its purchased parts and 0.75 of labour an assembly.
local function unitCost(part)
  calls = calls + 1
  if compCount[part] == 0 then return unitCents[part] / 100.0 end
  local cost = 0.75
  for k = compFirst[part], compFirst[part] + compCount[part] - 1 do
    cost = cost + compQty[k] * unitCost(compChild[k])
  end
  return cost
end

-- products 0-5, assemblies 6-29 in three levels, purchased parts 30-39;
-- a part is built from parts of the levels below it
local seed = 41
local line = 0
for p = 0, 39 do
  seed = (seed * 75 + 74) % 65537
  unitCents[p], compFirst[p], compCount[p], need[p] = 0, line, 0, 0
  if p < 30 then
    local first
    if p < 6 then first = 6
    elseif p < 14 then first = 14
    elseif p < 22 then first = 22
    else first = 30 end
    compCount[p] = 2 + seed % 3
    for k = 1, compCount[p] do
      seed = (seed * 75 + 74) % 65537
      compChild[line] = first + seed % (40 - first)
      compQty[line] = 1 + seed % 3
      line = line + 1
    end
  else
    unitCents[p] = 50 + seed % 2000
  end
end
local orders = 24000
for o = 1, orders do
  seed = (seed * 75 + 74) % 65537
  local product = seed % 6
  local qty = 1 + seed % 4
  explode(product, qty, 0)
  rolledUp = rolledUp + qty * unitCost(product)
end
local function list(t, n)
  local out = {}
  for i = 0, n - 1 do out[#out + 1] = t[i] end
  return "[" .. table.concat(out, ", ") .. "]"
end
local function g(x) return string.format("%.15g", x) end
print("compFirst = " .. list(compFirst, 40))
print("compCount = " .. list(compCount, 40))
print("compChild = " .. list(compChild, 120))
print("compQty = " .. list(compQty, 120))
print("unitCents = " .. list(unitCents, 40))
print("need = " .. list(need, 40))
print("calls = " .. calls)
print("deepest = " .. deepest)
print("orders = " .. orders)
print("materialCost = " .. g(materialCost))
print("labourCost = " .. g(labourCost))
print("rolledUp = " .. g(rolledUp))
