-- An invoice reference in one of the ways clerks type it.
local refFormats = {"INV %d/%05d", "inv-%d-%05d", "INV%d%05d", "Inv. %d %05d"}

-- An invoice reference as the vendor means it: letters and digits only,
-- in capitals ("inv-2025/00123" and "INV 2025 00123" are the same).
local function normalise(ref)
  return (ref:gsub("[^%w]", "")):upper()
end

-- the payments of two years, a few of them paid twice
local pays = {}
local seed = 41
for i = 0, 1399 do
  seed = (seed * 75 + 74) % 65537
  local p = {vendor = seed % 150, year = 2024 + seed % 2, number = 10000 + i * 3 + seed % 3,
    cents = seed * 29 % 400000 + 1500, day = i // 3}
  if i >= 40 then
    local earlier = pays[i - seed % 37]
    if seed % 23 == 0 then
      -- the same invoice paid again
      p.vendor, p.year, p.number, p.cents = earlier.vendor, earlier.year, earlier.number, earlier.cents
    elseif seed % 29 == 0 then
      -- the same amount to the same vendor a few days later
      p.vendor, p.cents = earlier.vendor, earlier.cents
      p.day = earlier.day + 1 + seed % 6
    elseif seed % 31 == 0 then
      -- an invoice paid to the wrong vendor
      p.year, p.number, p.cents = earlier.year, earlier.number, earlier.cents
    end
  end
  p.code = "V" .. (1000 + p.vendor * 7)
  p.ref = string.format(refFormats[seed // 7 % 4 + 1], p.year, p.number)
  pays[#pays + 1] = p
end
for _, p in ipairs(pays) do p.norm = normalise(p.ref) end

-- every payment against every earlier one
local exactDuplicates, suspects, mixUps, atRisk = 0, 0, 0, 0.0
local vendorFlags = {}
for v = 1, 150 do vendorFlags[v] = 0 end
local lastFlagged = ""
for j = 2, #pays do
  local later = pays[j]
  local why
  for i = 1, j - 1 do
    local p = pays[i]
    if p.code == later.code and p.cents == later.cents then
      local gap = later.day - p.day
      if p.norm == later.norm then
        why = "paid twice"
        break
      elseif gap >= -5 and gap <= 5 then
        why = "same amount"
        break
      end
    elseif p.norm == later.norm and p.cents == later.cents then
      why = "other vendor"
      break
    end
  end
  if why then
    later.flagged = true
    if why == "paid twice" then exactDuplicates = exactDuplicates + 1
    elseif why == "same amount" then suspects = suspects + 1
    else mixUps = mixUps + 1 end
    atRisk = atRisk + later.cents / 100.0
    vendorFlags[later.vendor + 1] = vendorFlags[later.vendor + 1] + 1
    lastFlagged = string.format("%s %s %d %s", later.code, later.norm, later.cents, why)
  end
end
-- flagged payments above the second signature limit
local largeFlagged = 0
for _, p in ipairs(pays) do
  if p.flagged and p.cents >= 250000 then largeFlagged = largeFlagged + 1 end
end
local most = 1
for v = 2, 150 do
  if vendorFlags[v] > vendorFlags[most] then most = v end
end

print("payments = " .. #pays)
print("exactDuplicates = " .. exactDuplicates)
print("suspects = " .. suspects)
print("mixUps = " .. mixUps)
print(string.format("atRisk = %.15g", atRisk))
print("largeFlagged = " .. largeFlagged)
print("vendorFlags = [" .. table.concat(vendorFlags, ", ") .. "]")
print('worstVendor = "V' .. (1000 + (most - 1) * 7) .. '"')
print('lastFlagged = "' .. lastFlagged .. '"')
