local interest, payments, loans = 0.0, 0.0, 0
for loan = 1, 3000 do
  local principal = 1000.0 + loan * 25
  local rate = (3 + loan % 9) / 1200.0
  local months = 12 + loan % 4 * 12
  local factor = 1.0
  for month = 1, months do factor = factor * (1.0 + rate) end
  local payment = principal * rate * factor / (factor - 1.0)
  local balance = principal
  for month = 1, months do
    local part = balance * rate
    interest = interest + part
    balance = balance + part - payment
    payments = payments + payment
  end
  loans = loans + 1
end
print(string.format("interest = %.15g", interest))
print(string.format("payments = %.15g", payments))
print("loans = " .. loans)
