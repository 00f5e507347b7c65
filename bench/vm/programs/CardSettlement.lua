-- Card acquiring settlement for a month: each day's settlement file ("05|M017|20250301" batch header,
-- "10|2|123.45|USD|A04711" purchases, refunds and chargebacks, "90|37|123456789" batch trailer with line
-- count and hash total) is split at "|", amounts are read by the currency's decimals, converted to euro
-- cents at the day's rate and charged the card scheme's service fee. Batches whose trailer disagrees are
-- held back; the rest is settled per merchant. Faulty lines are counted by reason.

local seed = 8088
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local function cents(x)
  if x < 0 then return -math.floor(0.5 - x) end
  return math.floor(x + 0.5)
end

local currencies = {
  { code = "EUR", decimals = 2, per_euro = 1000, rate = 1.0 },
  { code = "USD", decimals = 2, per_euro = 1085, rate = 0.9217 },
  { code = "GBP", decimals = 2, per_euro = 856, rate = 1.1682 },
  { code = "JPY", decimals = 0, per_euro = 1630, rate = 0.006135 },
  { code = "CHF", decimals = 2, per_euro = 960, rate = 1.0417 },
  { code = "KWD", decimals = 3, per_euro = 3348, rate = 2.9868 },
}
local by_code = {}
for i, c in ipairs(currencies) do
  c.index = i
  c.unit = math.tointeger(10 ^ c.decimals)
  c.scale = 100.0 / c.unit
  by_code[c.code] = c
end

local function split(line)
  local fields = {}
  for field in (line .. "|"):gmatch("(.-)|") do fields[#fields + 1] = field end
  return fields
end

-- digits with the currency's decimals after a point; nil when it is not an amount
local function parse_amount(text)
  local whole, frac = text:match("^(%d+)%.(%d+)$")
  if not whole then
    whole, frac = text:match("^(%d+)$"), ""
    if not whole then return nil end
  end
  return tonumber(whole .. frac), #frac
end

local scheme_fee = {
  [1] = function(eur) return cents(eur * 0.009) + 5 end,
  [2] = function(eur) return cents(eur * 0.014) + 10 end,
  [3] = function(eur) return math.max(cents(eur * 0.0025), 5) end,
  [4] = function(eur) return cents(eur * 0.029) + 25 end,
}

local lines, batches, purchases, refunds, chargebacks = 0, 0, 0, 0, 0
local rejected = { 0, 0, 0, 0, 0, 0 }
local held_batches, fee_cents, total_net, best = 0, 0, 0, 0
local volume, net_by_merchant = { 0, 0, 0, 0, 0, 0 }, {}
for m = 1, 40 do net_by_merchant[m] = 0 end
local largest = ""

for day = 1, 30 do
  local file_date = string.format("202503%02d", day)
  for i, c in ipairs(currencies) do
    c.day_rate = i == 1 and 1.0 or c.rate * (1.0 + (day - 15) * 0.0007)
  end

  -- the acquirer writes the day's file, a batch per merchant
  local file = {}
  for m = 0, 39 do
    file[#file + 1] = string.format("05|M%03d|%s", m, file_date)
    local count = 20 + random(41)
    local hash = 0
    for _ = 1, count do
      local r = random(100)
      local kind = r >= 97 and 20 or r >= 86 and 11 or 10
      r = random(10)
      local cur = currencies[r >= 5 and r - 3 or 1]
      local minor = (50 + random(20000)) * cur.per_euro // 1000
      hash = (hash + minor) % 1000000000
      local type_text, cur_text = tostring(kind), cur.code
      local amount = tostring(minor)
      if cur.decimals > 0 then
        amount = string.format("%d.%0" .. cur.decimals .. "d", minor // cur.unit, minor % cur.unit)
      end
      local ref
      if kind == 20 then ref = tostring(4800 + random(60)) else ref = string.format("A%05d", random(100000)) end
      local lost = false
      local fault = random(1200)
      if fault == 0 then
        amount = amount:gsub("%.", ",", 1)
      elseif fault == 1 then
        type_text = "15"
      elseif fault == 2 then
        lost = true
      elseif fault == 3 then
        cur_text = "EURO"
      elseif fault == 4 then
        amount = amount:gsub("0", "O", 1)
      elseif fault == 5 then
        ref = ""
      end
      if not lost then
        local line = type_text .. "|" .. (1 + random(4)) .. "|" .. amount .. "|" .. cur_text
        if ref ~= "" then line = line .. "|" .. ref end
        file[#file + 1] = line
      end
    end
    file[#file + 1] = "90|" .. count .. "|" .. hash
  end
  lines = lines + #file

  -- the settlement reads it back line by line
  local merchant, batch_count, batch_hash, batch_net = 0, 0, 0, 0
  for _, line in ipairs(file) do
    local f = split(line)
    local kind = tonumber(f[1])
    if kind == 5 then
      merchant = tonumber(f[2]:sub(2, 4))
      batch_count, batch_hash, batch_net = 0, 0, 0
      batches = batches + 1
    elseif kind == 10 or kind == 11 or kind == 20 then
      batch_count = batch_count + 1
      if #f ~= 5 then rejected[2] = rejected[2] + 1; goto continue end
      local cur = by_code[f[4]]
      if not cur then rejected[4] = rejected[4] + 1; goto continue end
      local minor, decimals = parse_amount(f[3])
      if not minor or decimals ~= cur.decimals then rejected[3] = rejected[3] + 1; goto continue end
      batch_hash = (batch_hash + minor) % 1000000000
      local eur = cents(minor * cur.day_rate * cur.scale)
      if kind == 10 then
        purchases = purchases + 1
        local fee = scheme_fee[tonumber(f[2])](eur)
        batch_net = batch_net + eur - fee
        fee_cents = fee_cents + fee
        volume[cur.index] = volume[cur.index] + eur
        if eur > best then
          best = eur
          largest = string.format("M%03d %s %s %s = %d.%02d EUR", merchant, file_date, f[3], f[4], eur // 100, eur % 100)
        end
      elseif kind == 11 then
        refunds = refunds + 1
        batch_net = batch_net - eur
      else
        chargebacks = chargebacks + 1
        batch_net = batch_net - eur - 1500
        fee_cents = fee_cents + 1500
      end
    elseif kind == 90 then
      if tonumber(f[2]) ~= batch_count then
        rejected[5] = rejected[5] + 1
        held_batches = held_batches + 1
      elseif tonumber(f[3]) ~= batch_hash then
        rejected[6] = rejected[6] + 1
        held_batches = held_batches + 1
      else
        net_by_merchant[merchant + 1] = net_by_merchant[merchant + 1] + batch_net
        total_net = total_net + batch_net
      end
    else
      batch_count = batch_count + 1
      rejected[1] = rejected[1] + 1
    end
    ::continue::
  end
end

print("lines = " .. lines)
print("batches = " .. batches)
print("purchases = " .. purchases)
print("refunds = " .. refunds)
print("chargebacks = " .. chargebacks)
print("rejected = [" .. table.concat(rejected, ", ") .. "]")
print("heldBatches = " .. held_batches)
print("volumeByCurrency = [" .. table.concat(volume, ", ") .. "]")
print("feeCents = " .. fee_cents)
print("netByMerchant = [" .. table.concat(net_by_merchant, ", ") .. "]")
print("totalNet = " .. total_net)
print(string.format('largestPurchase = "%s"', largest))
print("seed = " .. seed)
