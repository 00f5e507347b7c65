local units = {[0] = "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"}
local tens = {"", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"}

local words

-- A big unit's words followed by the rest of the number: "and" before a
-- rest under one hundred.
local function join(head, rest)
  if rest == 0 then return head end
  if rest < 100 then return head .. " and " .. words(rest) end
  return head .. " " .. words(rest)
end

-- A whole number in words.
function words(n)
  if n >= 1000000 then return join(words(n // 1000000) .. " million", n % 1000000) end
  if n >= 1000 then return join(words(n // 1000) .. " thousand", n % 1000) end
  if n >= 100 then
    if n % 100 == 0 then return units[n // 100] .. " hundred" end
    return units[n // 100] .. " hundred and " .. words(n % 100)
  end
  if n >= 20 then
    if n % 10 == 0 then return tens[n // 10] end
    return tens[n // 10] .. "-" .. units[n % 10]
  end
  return units[n]
end

local width = 60
local cheques, twoLines, twoSignatures, longestText, starsPrinted, thousands, checksum = 0, 0, 0, 0, 0, 0, 0
local totalAmount = 0.0
local longestLine, lastFirstLine, lastSecondLine = "", "", ""
local seed = 37
for i = 0, 15999 do
  seed = (seed * 75 + 74) % 65537
  local euros
  if i % 9 == 0 then euros = seed * 7919 % 9999999
  elseif i % 3 == 0 then euros = seed % 1000
  else euros = seed * 97 % 100000 end
  local cents = seed // 3 % 100
  -- the amount in words, first letter in capitals
  local text = words(euros):gsub("^%l", string.upper)
  text = string.format("%s %s and %02d/100", text, euros == 1 and "euro" or "euros", cents)
  if #text > longestText then
    longestText = #text
    longestLine = text
  end
  -- onto the cheque's two lines of sixty, the rest filled with stars
  local first, second
  if #text <= width - 2 then
    first = "**" .. text .. string.rep("*", width - 2 - #text)
    second = ""
    starsPrinted = starsPrinted + width - #text
  else
    local cut = 0
    for pos in text:gmatch("() ") do
      if pos > width - 2 then break end
      cut = pos
    end
    first, second = text:sub(1, cut - 1), text:sub(cut + 1)
    starsPrinted = starsPrinted + width - #first + width - #second
    first = "**" .. first .. string.rep("*", width - 2 - #first)
    second = second .. string.rep("*", width - #second)
    twoLines = twoLines + 1
  end
  -- how often "thousand" was written
  for _ in (first .. second):gmatch("thousand") do thousands = thousands + 1 end
  if euros >= 10000 then twoSignatures = twoSignatures + 1 end
  checksum = (checksum + #text * (i % 7 + 1)) % 1000003
  totalAmount = totalAmount + euros + cents / 100.0
  lastFirstLine, lastSecondLine = first, second
  cheques = cheques + 1
end

print("cheques = " .. cheques)
print("twoLines = " .. twoLines)
print("twoSignatures = " .. twoSignatures)
print("longestText = " .. longestText)
print("starsPrinted = " .. starsPrinted)
print("thousands = " .. thousands)
print("checksum = " .. checksum)
print(string.format("totalAmount = %.15g", totalAmount))
print('longestLine = "' .. longestLine .. '"')
print('lastFirstLine = "' .. lastFirstLine .. '"')
print('lastSecondLine = "' .. lastSecondLine .. '"')
