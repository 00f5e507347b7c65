-- rounded to cents, halves away from zero
local function round2(x)
  if x >= 0 then return math.floor(x * 100 + 0.5) / 100 end
  return -math.floor(-x * 100 + 0.5) / 100
end

local codes = {"S", "R", "S", "Z", "E", "S", "RC", "R"}
local lines, exemptLines, refundQuarters = 0, 0, 0
local box1, box2, box4, box6, box7, payable = 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
local seed = 7
for quarter = 1, 4 do
  local due, reclaim = 0.0, 0.0
  for i = 1, 150000 do
    seed = (seed * 75 + 74) % 65537
    local code = codes[seed % 8 + 1]
    local sale = seed // 8 % 3 ~= 0
    if quarter == 3 and seed % 2 == 0 then sale = false end
    local net = (seed * 17 % 500000 + 99) / 100.0
    local rate = 0.0
    if code == "S" then
      rate = 0.2
    elseif code == "R" then
      rate = 0.05
    elseif code == "Z" then
      rate = 0.0
    elseif code == "E" then
      exemptLines = exemptLines + 1
    elseif code == "RC" then
      -- reverse charge: the buyer owes the tax and reclaims it
      if not sale then
        local vat = round2(net * 0.2)
        box2 = box2 + vat
        due = due + vat
      end
      rate = 0.2
    end
    local vat = round2(net * rate)
    if sale then
      if code ~= "RC" then
        box1 = box1 + vat
        due = due + vat
      end
      box6 = box6 + net
    else
      box4 = box4 + vat
      reclaim = reclaim + vat
      box7 = box7 + net
    end
    lines = lines + 1
  end
  if due - reclaim < 0.0 then refundQuarters = refundQuarters + 1 end
  payable = payable + round2(due - reclaim)
end
local function g(x) return string.format("%.15g", x) end
print("lines = " .. lines)
print("exemptLines = " .. exemptLines)
print("refundQuarters = " .. refundQuarters)
print("box1 = " .. g(box1))
print("box2 = " .. g(box2))
print("box4 = " .. g(box4))
print("box6 = " .. g(box6))
print("box7 = " .. g(box7))
print("payable = " .. g(payable))
