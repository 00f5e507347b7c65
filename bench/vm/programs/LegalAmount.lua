-- Cheque clearing: the amount in figures ("1.234,56", "**1234.56") and in words ("One thousand two hundred
-- thirty-four euros and 56/100") are read back into cents and compared. The words come as customers write
-- them (hyphens or blanks, "and" after hundred, "fourty", "/100" or "cents"), some with a letter dropped.

local seed = 31337
local function random(n)
  seed = seed * 16807 % 2147483647
  return seed % n
end

local ONES = { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
  "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen" }
local TENS = { nil, "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety" }

local function ones(n)
  return n == 0 and "zero" or ONES[n]
end

local function tens(n)
  if n == 4 and random(8) == 0 then return "fourty" end
  if n == 9 and random(8) == 0 then return "ninty" end
  return TENS[n]
end

local function below100(n, joiner)
  if n < 20 then return ones(n) end
  if n % 10 == 0 then return tens(n // 10) end
  return tens(n // 10) .. joiner .. ones(n % 10)
end

local function triple(n, joiner, british)
  if n < 100 then return below100(n, joiner) end
  local s = ones(n // 100) .. " hundred"
  if n % 100 == 0 then return s end
  if british then s = s .. " and" end
  return s .. " " .. below100(n % 100, joiner)
end

local function words(euros, joiner, british)
  local pieces = {}
  if euros >= 1000000 then pieces[#pieces + 1] = triple(euros // 1000000, joiner, british) .. " million" end
  if euros % 1000000 >= 1000 then pieces[#pieces + 1] = triple(euros // 1000 % 1000, joiner, british) .. " thousand" end
  if euros % 1000 > 0 or euros == 0 then pieces[#pieces + 1] = triple(euros % 1000, joiner, british) end
  return table.concat(pieces, " ")
end

local function grouped(n, sep)
  local s = tostring(n):reverse():gsub("(%d%d%d)", "%1" .. sep):reverse()
  if s:sub(1, 1) == sep then s = s:sub(2) end
  return s
end

-- the figure box read back: digits kept, a separator before the last two digits is the decimal point
local function figure_cents(text)
  local n = tonumber((text:gsub("%D", "")))
  if text:find("[.,]%d%d$") then return n end
  return n * 100
end

local VALUES = { twenty = 20, thirty = 30, forty = 40, fourty = 40, fifty = 50, sixty = 60, seventy = 70,
  eighty = 80, ninety = 90, ninty = 90, hundred = 100, thousand = 1000, million = 1000000, zero = 0 }
for i, w in ipairs(ONES) do VALUES[w] = i end
local FILLERS = { ["and"] = true, cents = true, only = true, no = true }

local words_read = 0
local unknown = ""

-- the amount in words read back into cents; -1 when a word cannot be read
local function legal_cents(text)
  text = text:lower()
  local total, group, cents, currency = 0, 0, 0, false
  for pos, w in text:gmatch("()(%w+)") do
    words_read = words_read + 1
    if w:find("^%d") then
      local v = tonumber(w)
      if not v then return -1 end
      local slash = pos > 1 and text:sub(pos - 1, pos - 1) == "/"
      if not currency or (slash and v ~= 100) or (not slash and v > 99) then return -1 end
      if not slash then cents = v end
    elseif w == "euro" or w == "euros" then
      currency = true
    elseif not FILLERS[w] then
      local v = VALUES[w]
      if not v or currency then
        if #unknown < 40 then unknown = unknown .. w .. " " end
        return -1
      end
      if v == 100 then
        group = group * 100
      elseif v >= 1000 then
        total = total + group * v
        group = 0
      else
        group = group + v
      end
    end
  end
  if not currency then return -1 end
  return (total + group) * 100 + cents
end

local cheques, matched, mismatched, unreadable = 0, 0, 0, 0
local euros_by_class = { 0, 0, 0, 0 }
local longest = ""

for _ = 1, 40000 do
  local p = random(100)
  local cls = p < 40 and 1 or p < 80 and 2 or p < 99 and 3 or 4
  local amount
  if cls == 1 then amount = 1 + random(9999)
  elseif cls == 2 then amount = 10000 + random(990000)
  elseif cls == 3 then amount = 1000000 + random(9000000)
  else amount = 10000000 + random(490000000) end
  local euros, cents = amount // 100, amount % 100
  local mistake = random(40)

  -- the figure box as the customer filled it in, now and then with the cents wrong
  local figure_c = mistake == 1 and (cents + 10) % 100 or cents
  local style = random(4)
  local figure_text
  if style == 0 then figure_text = string.format("%s,%02d", grouped(euros, "."), figure_c)
  elseif style == 1 then figure_text = string.format("%s.%02d", grouped(euros, ","), figure_c)
  elseif style == 2 then figure_text = string.format("**%d.%02d", euros, figure_c)
  else figure_text = string.format("%d,%02d", euros, figure_c) end

  -- and the line in words
  local joiner = random(3) == 0 and " " or "-"
  local british = random(4) == 0
  local text = words(euros, joiner, british) .. " euro"
  local plural = random(5) ~= 0
  if euros ~= 1 and plural then text = text .. "s" end
  local r = random(3)
  if cents == 0 then
    text = text .. (r == 0 and " only" or r == 1 and " and 00/100" or " and no cents")
  elseif r == 0 then
    text = text .. " and " .. cents .. " cents"
  elseif r == 1 then
    text = text .. " and " .. cents .. "/100"
  else
    text = text .. " " .. cents .. "/100"
  end
  r = random(6)
  if r == 0 then
    text = text:upper()
  elseif r <= 2 then
    text = text:sub(1, 1):upper() .. text:sub(2)
  end
  if mistake == 0 then
    local q = 1 + random(#text)
    text = text:sub(1, q - 1) .. text:sub(q + 1)
  end
  if #text > #longest then longest = text end
  -- read back and compared
  cheques = cheques + 1
  local figure = figure_cents(figure_text)
  local legal = legal_cents(text)
  if legal < 0 then
    unreadable = unreadable + 1
  elseif legal ~= figure then
    mismatched = mismatched + 1
  else
    matched = matched + 1
    euros_by_class[cls] = euros_by_class[cls] + euros
  end
end

print("cheques = " .. cheques)
print("matched = " .. matched)
print("mismatched = " .. mismatched)
print("unreadable = " .. unreadable)
print("eurosByClass = [" .. table.concat(euros_by_class, ", ") .. "]")
print("wordsRead = " .. words_read)
print(string.format('firstUnknown = "%s"', unknown))
print(string.format('longestText = "%s"', longest))
print("seed = " .. seed)
