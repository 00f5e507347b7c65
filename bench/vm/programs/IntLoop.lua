local s = 0
for i = 1, 6000000 do
  if i % 3 == 0 then
    s = s + i // 7
  else
    s = s + i % 5
  end
  s = s & 1048575
end
io.write("result = ", s, "\n")
