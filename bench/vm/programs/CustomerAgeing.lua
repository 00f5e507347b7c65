-- Receivables ageing at the half-year: 250,000 open items of some 3,000 customers are put into ageing
-- buckets by days past due, each customer's buckets kept in a table by customer code, open amounts
-- counted in a histogram of size bands. The report gives the bucket totals in whole units, the
-- customers over their limit and the five with the most owed for more than ninety days.

local seed = 31415
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local TERMS = { [0] = 10, 14, 30, 45, 60 }
local BANDS = { 10, 50, 100, 250, 500, 1000, 2500 }   -- upper limits in whole units

local function thousands(n)
  local s = tostring(n)
  local k
  repeat s, k = s:gsub("^(%d+)(%d%d%d)", "%1,%2") until k == 0
  return s
end

local keyDay = 45838   -- 30 June 2025
local items, partlyPaid = 0, 0
local bucketCount = { 0, 0, 0, 0, 0, 0 }
local sizeBands = { 0, 0, 0, 0, 0, 0, 0, 0 }
local byCustomer = {}
local list = {}

for _ = 1, 250000 do
  -- the next open item: a customer (small numbers buy more often), invoice date, terms, amount
  local c = random(random(3000) + 1)
  local code = "D" .. (20000 + c * 23)
  local invoiceDay = keyDay - random(random(400) + 1)
  local due = invoiceDay + TERMS[random(5)]
  local amount = 500 + random(250000)
  local open = amount
  if random(4) == 0 then
    open = amount - amount * (random(90) + 1) // 100
    partlyPaid = partlyPaid + 1
  end
  items = items + 1

  local late = keyDay - due
  local b
  if late <= 0 then b = 1
  elseif late <= 30 then b = 2
  elseif late <= 60 then b = 3
  elseif late <= 90 then b = 4
  elseif late <= 180 then b = 5
  else b = 6 end
  bucketCount[b] = bucketCount[b] + 1

  local units = open // 100
  local band = #BANDS + 1
  for i, limit in ipairs(BANDS) do
    if units < limit then band = i; break end
  end
  sizeBands[band] = sizeBands[band] + 1

  local cust = byCustomer[code]
  if not cust then
    cust = { code = code, count = 0, cents = { 0, 0, 0, 0, 0, 0 } }
    byCustomer[code] = cust
    list[#list + 1] = cust
  end
  cust.count = cust.count + 1
  cust.cents[b] = cust.cents[b] + open
end

-- the report in whole units, each customer's line rounded on its own
local bucketUnits = { 0, 0, 0, 0, 0, 0 }
local overLimit, dunning, checksum = 0, 0, 0
for _, cust in ipairs(list) do
  local cents = cust.cents
  local over = 0
  for b = 1, 6 do
    bucketUnits[b] = bucketUnits[b] + (cents[b] + 50) // 100
    if b > 1 then over = over + cents[b] end
  end
  if over > 2500000 then overLimit = overLimit + 1 end
  if cents[4] + cents[5] + cents[6] > 0 then dunning = dunning + 1 end
  checksum = (checksum + tonumber(cust.code:sub(2)) * (cust.count % 1000)) % 1000003
  cust.over90 = cents[5] + cents[6]
end

-- the five owing most for more than ninety days; equal amounts by code
table.sort(list, function(a, b)
  if a.over90 ~= b.over90 then return a.over90 > b.over90 end
  return a.code < b.code
end)
local worstFive = {}
for i = 1, 5 do
  local cust = list[i]
  worstFive[i] = string.format('"%s %s (%d items)"', cust.code, thousands((cust.over90 + 50) // 100), cust.count)
end

print("items = " .. items)
print("customers = " .. #list)
print("bucketCount = [" .. table.concat(bucketCount, ", ") .. "]")
print("bucketUnits = [" .. table.concat(bucketUnits, ", ") .. "]")
print("sizeBands = [" .. table.concat(sizeBands, ", ") .. "]")
print("partlyPaid = " .. partlyPaid)
print("overLimit = " .. overLimit)
print("dunning = " .. dunning)
print("worstFive = [" .. table.concat(worstFive, ", ") .. "]")
print("checksum = " .. checksum)
print("seed = " .. seed)
