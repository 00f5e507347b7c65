local acc = 0
for i = 0, 999999 do
  local code = i * 7 % 10
  local x = i % 1000
  if code == 0 then acc = acc + x
  elseif code == 1 then acc = acc - x
  elseif code == 2 then acc = acc + 2 * x
  elseif code == 3 then acc = acc & 65535
  elseif code == 4 then acc = acc + x % 7
  elseif code == 5 then acc = acc - x % 13
  elseif code == 6 then acc = acc + 100
  elseif code == 7 then acc = acc - 50
  elseif code == 8 then acc = acc | 1
  elseif code == 9 then acc = acc + 1
  end
  acc = acc & 1048575
end
print("result = " .. acc)
